/*
 * Keeps every message about a damaged setup file as ready-made bytes in one table and assembles
 * the full message from its rows. A row is picked by the numeric value of a DamagedText enumerator
 * and a column by the code page, so the table and the enum have to stay in step: a new enumerator
 * needs a row at the same position with all three languages filled in. Nothing is converted on the
 * way out; the stored bytes are returned or joined as they stand.
 */
#include "text/damaged_setup_text.h"

#include "text/event_log.h"

namespace tarv {
namespace {

// English, GB2312, Big5, in the order of DamagedText.
const char* const kTexts[][3] = {
    // Caption: 安装程序 / 安裝程式
    {"Setup", "\260\262\327\260\263\314\320\362", "\246w\270\313\265{\246\241"},
    // Checking: 正在检查安装文件... %d%% / 正在檢查安裝檔案... %d%%
    {"Checking the setup file... %d%%",
     "\325\375\324\332\274\354\262\351\260\262\327\260\316\304\274\376... %d%%",
     "\245\277\246b\300\313\254d\246w\270\313\300\311\256\327... %d%%"},
    // SetupFileDamaged: 安装文件已损坏或不完整： / 安裝檔案已損毀或不完整：
    {"The setup file is damaged or incomplete:",
     "\260\262\327\260\316\304\274\376\322\321\313\360\273\265\273\362\262\273\315\352\325\373\243\272",
     "\246w\270\313\300\311\256\327\244w\267l\267\264\251\316\244\243\247\271\276\343\241G"},
    // VolumeDamaged: 安装文件已损坏、不完整或属于另一个安装程序： /
    // 安裝檔案已損毀、不完整或屬於另一個安裝程式：
    {"A setup file is damaged, incomplete or belongs to another setup:",
     "\260\262\327\260\316\304\274\376\322\321\313\360\273\265\241\242\262\273\315\352\325\373\273\362\312"
     "\364\323\332\301\355\322\273\270\366\260\262\327\260\263\314\320\362\243\272",
     "\246w\270\313\300\311\256\327\244w\267l\267\264\241B\244\243\247\271\276\343\251\316\304\335\251\363"
     "\245t\244@\255\323\246w\270\313\265{\246\241\241G"},
    // NothingChanged: 安装程序没有对这台计算机做任何更改。 / 安裝程式沒有對這部電腦做任何變更。
    {"Setup has not changed anything on this computer.",
     "\260\262\327\260\263\314\320\362\303\273\323\320\266\324\325\342\314\250\274\306\313\343\273\372\327"
     "\366\310\316\272\316\270\374\270\304\241\243",
     "\246w\270\313\265{"
     "\246\241\250S\246\263\271\357\263o\263\241\271q\270\243\260\265\245\364\246\363\305\334\247\363\241C"},
    // StoppedAfter: 安装已停止。到目前为止已有 %d 个文件安装到： / 安裝已停止。到目前為止已有 %d
    // 個檔案安裝到：
    {"Setup stopped the installation. %d files were installed so far, into:",
     "\260\262\327\260\322\321\315\243\326\271\241\243\265\275\304\277\307\260\316\252\326\271\322\321\323"
     "\320 %d \270\366\316\304\274\376\260\262\327\260\265\275\243\272",
     "\246w\270\313\244w\260\261\244\356\241C\250\354\245\330\253e\254\260\244\356\244w\246\263 %d "
     "\255\323\300\311\256\327\246w\270\313\250\354\241G"},
    // GetNewCopy: 请重新获取（重新下载）安装文件，然后再次运行安装程序。 /
    // 請重新取得（重新下載）安裝檔案，然後再執行一次安裝程式。
    {"Please get a new copy of the setup files (download them again) and run setup again.",
     "\307\353\326\330\320\302\273\361\310\241\243\250\326\330\320\302\317\302\324\330\243\251\260\262\327"
     "\260\316\304\274\376\243\254\310\273\272\363\324\331\264\316\324\313\320\320\260\262\327\260\263\314"
     "\320\362\241\243",
     "\275\320\255\253\267s\250\372\261o\241]\255\253\267s\244U\270\374\241^"
     "\246w\270\313\300\311\256\327\241A\265M\253\341\246A\260\365\246\346\244@\246\270\246w\270\313\265{"
     "\246\241\241C"},
};

}  // namespace

const char* DamagedTextOf(unsigned codePage, DamagedText text) {
    // Any page other than 936 and 950, say 932 or 1252, gets column 0. Those texts are plain ASCII
    // and so read the same there.
    const int language = codePage == 936 ? 1 : codePage == 950 ? 2 : 0;
    return kTexts[static_cast<int>(text)][language];
}

BoundString DamagedSetupMessage(unsigned codePage, const BoundString& file, bool volume, int filesInstalled,
                                const BoundString& installFolder) {
    // Binds the code page once, so that all pieces come from the same column; bytes of two
    // encodings in one message could not be shown correctly.
    const auto text = [codePage](DamagedText id) { return DamagedTextOf(codePage, id); };
    BoundString message = text(volume ? DamagedText::kVolumeDamaged : DamagedText::kSetupFileDamaged);
    message += "\r\n" + file + "\r\n\r\n";
    // Zero is not "nothing changed": with 0 the message says that 0 files were installed and names
    // the folder. Only a negative count leaves installFolder unused.
    if (filesInstalled < 0) {
        message += text(DamagedText::kNothingChanged);
    } else {
        // Each translation of this row holds exactly one %d, to match the single number passed.
        message += FormatLogLine(text(DamagedText::kStoppedAfter), filesInstalled) + "\r\n" + installFolder;
    }
    message += "\r\n\r\n";
    message += text(DamagedText::kGetNewCopy);
    return message;
}

}  // namespace tarv
