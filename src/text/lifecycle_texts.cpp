#include "text/lifecycle_texts.h"

#include <cstdint>
#include <cstring>

#include "text/code_page.h"

namespace tarv {
namespace {

struct LifecycleEntry {
    const char* key;
    const char* texts[3];  // English, GB2312, Big5
};

// In the order of LifecycleText; the shipped language file has the same texts.
const LifecycleEntry kEntries[] = {
    // UndoInstallDesc: 正在撤消安装... / 正在復原安裝...
    {"UndoInstallDesc", "Undoing the installation...",
     "\325\375\324\332\263\267\317\373\260\262\327\260...",
     "\245\277\246b\264_\255\354\246w\270\313..."},
    // DowngradeDesc: 此计算机上已安装 %1，比本安装程序的 %2 更新。  是否要用旧版本替换它？ / 這部電腦上已安裝 %1，比本安裝程式的 %2 更新。  是否要以舊版本取代它？
    {"DowngradeDesc", "%1 is installed on this computer: a newer version than the %2 of this setup.\r\n\r\nDo you want to replace it with the older version?",
     "\264\313\274\306\313\343\273\372\311\317\322\321\260\262\327\260 %1\243\254\261\310\261\276\260\262\327\260\263\314\320\362\265\304 %2 \270\374\320\302\241\243\r\n\r\n\312\307\267\361\322\252\323\303\276\311\260\346\261\276\314\346\273\273\313\374\243\277",
     "\263o\263\241\271q\270\243\244W\244w\246w\270\313 %1\241A\244\361\245\273\246w\270\313\265{\246\241\252\272 %2 \247\363\267s\241C\r\n\r\n\254O\247_\255n\245H\302\302\252\251\245\273\250\372\245N\245\246\241H"},
    // RecoveredUndoneDesc: 上次安装 %1 未能完成。它所做的更改已被撤消。 / 上次安裝 %1 未能完成。它所做的變更已復原。
    {"RecoveredUndoneDesc", "The last installation of %1 did not finish. What it had changed has been undone.",
     "\311\317\264\316\260\262\327\260 %1 \316\264\304\334\315\352\263\311\241\243\313\374\313\371\327\366\265\304\270\374\270\304\322\321\261\273\263\267\317\373\241\243",
     "\244W\246\270\246w\270\313 %1 \245\274\257\340\247\271\246\250\241C\245\246\251\322\260\265\252\272\305\334\247\363\244w\264_\255\354\241C"},
    // RecoveredFinishedDesc: 上次安装 %1 时最后的步骤未能完成。现已完成这些步骤。 / 上次安裝 %1 時最後的步驟未能完成。現已完成這些步驟。
    {"RecoveredFinishedDesc", "The last installation of %1 did not finish its last steps. They have now been completed.",
     "\311\317\264\316\260\262\327\260 %1 \312\261\327\356\272\363\265\304\262\275\326\350\316\264\304\334\315\352\263\311\241\243\317\326\322\321\315\352\263\311\325\342\320\251\262\275\326\350\241\243",
     "\244W\246\270\246w\270\313 %1 \256\311\263\314\253\341\252\272\250B\306J\245\274\257\340\247\271\246\250\241C\262{\244w\247\271\246\250\263o\250\307\250B\306J\241C"},
};
static_assert(sizeof kEntries / sizeof kEntries[0] == static_cast<int>(LifecycleText::kCount), "one entry per text");

}  // namespace

const char* LifecycleTextKey(LifecycleText text) { return kEntries[static_cast<int>(text)].key; }

const char* LifecycleTextBuiltIn(unsigned codePage, LifecycleText text) {
    const int language = codePage == 936 ? 1 : codePage == 950 ? 2 : 0;
    return kEntries[static_cast<int>(text)].texts[language];
}

BoundString LifecycleTextOf(const BoundStringList& lines, unsigned codePage, LifecycleText text,
                            const BoundString& first, const BoundString& second) {
    const char* key = LifecycleTextKey(text);
    const std::size_t length = std::strlen(key);
    const char* found = LifecycleTextBuiltIn(codePage, text);
    for (const BoundString& line : lines) {
        if (std::strncmp(line.CStr(), key, length) == 0 && line.CStr()[length] == '=') {
            found = line.CStr() + length + 1;
            break;
        }
    }
    // The language file's texts are one line each: there a line break is written as the two
    // characters "\n".
    // Stepped through in the texts' own code page, so that a trail byte is never taken for "\\".
    const CodePage page(codePage);
    BoundString result;
    for (const char* p = found; *p != '\0';) {
        if (page.IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != '\0') {
            result.Append(p, 2);
            p += 2;
        } else if (*p == '%' && (p[1] == '1' || p[1] == '2')) {
            result += p[1] == '1' ? first : second;
            p += 2;
        } else if (*p == '\\' && p[1] == 'n') {
            result += "\r\n";
            p += 2;
        } else {
            result.Append(p, 1);
            ++p;
        }
    }
    return result;
}

}  // namespace tarv
