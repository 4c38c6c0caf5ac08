// Starts the Qt application the platform stands on, then the program.

#include <QApplication>

#include "platform/platform.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    static HINSTANCE__ instance{&programResources};
    WCHAR commandLine[1] = {};
    return WinMain(&instance, nullptr, commandLine, SW_SHOW);
}
