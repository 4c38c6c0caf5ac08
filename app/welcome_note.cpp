/*
 * Holds the welcome note in two languages and picks one by the user's interface language. File
 * name and text travel together in one record, so the name always matches the language of the
 * text.
 */
#include "app/welcome_note.h"

#include "platform/user_language.h"

namespace {

// The compiler joins adjacent literals, so a line of the note ends only where \r\n is written; the
// second and third pieces form one line.
constexpr WelcomeNote kEnglish = {
    u"Welcome.txt",
    u"= Welcome to Pagelark =\r\n"
    u"Pagelark keeps your notes as plain text files in this folder and the folders below it. "
    u"Tap a note to preview it; tap it twice to edit it.\r\n"
    u"== The markup ==\r\n"
    u"A line that opens and closes with the same number of \"=\" is a heading, one to five levels deep.\r\n"
    u"* A line that begins with \"*\" is a bullet.\r\n"
    u"** Two of them nest it one level deeper.\r\n"
    u"# A line that begins with \"#\" is numbered.\r\n"
    u"# The numbers count up by themselves.\r\n"
    u"## And nest, too.\r\n"
    u"Every other line is plain body text, wrapped to the width of the screen.\r\n"
    u"=== Settings ===\r\n"
    u"The layout, the fonts and this folder are set in Pagelark.ini in ~/.config/pagelark.\r\n",
};

constexpr WelcomeNote kKorean = {
    u"환영합니다.txt",
    u"= 페이지락에 오신 것을 환영합니다 =\r\n"
    u"노트는 이 폴더와 그 아래 폴더 안의 평범한 텍스트 파일입니다. "
    u"노트를 한 번 누르면 미리 보고, 두 번 누르면 고칩니다.\r\n"
    u"== 표기법 ==\r\n"
    u"같은 수의 \"=\"로 열고 닫는 줄은 제목입니다. 다섯 단계까지 있습니다.\r\n"
    u"* 별표로 시작하는 줄은 글머리표입니다.\r\n"
    u"** 별표 두 개는 한 단계 더 들어갑니다.\r\n"
    u"# 샵으로 시작하는 줄에는 번호가 붙습니다.\r\n"
    u"# 번호는 저절로 올라갑니다.\r\n"
    u"## 번호도 한 단계 더 들어갑니다.\r\n"
    u"나머지 줄은 본문입니다. 화면 너비에 맞춰 줄이 바뀝니다.\r\n"
    u"=== 설정 ===\r\n"
    u"화면 배치와 글꼴과 이 폴더는 ~/.config/pagelark 안의 Pagelark.ini에서 정합니다.\r\n",
};

}  // namespace

WelcomeNote welcomeNote()
{
    // PRIMARYLANGID drops the regional part, so 0x0412 becomes 0x12, which is LANG_KOREAN. Any
    // other language gets English.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_KOREAN ? kKorean : kEnglish;
}
