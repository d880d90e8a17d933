// What a program says before its main window, or without one: message boxes without an owner,
// brought to the front, under the program's caption; nothing at all in a silent run, which asks
// nobody. The setup and the uninstaller speak through it until their windows are up.
#pragma once

#include <windows.h>

#include <utility>

#include "text/bound_string.h"

namespace tarv {

class Talk {
public:
    Talk(bool silent, BoundString caption) : silent_(silent), caption_(std::move(caption)) {}

    void SetCaption(BoundString caption) { caption_ = std::move(caption); }
    const BoundString& Caption() const { return caption_; }

    // The answer (IDYES, ...); 0 in a silent run.
    int Ask(const BoundString& text, UINT flags) const;
    // A message with an OK button and `icon`.
    void Box(const BoundString& text, UINT icon) const { Ask(text, MB_OK | icon); }

private:
    bool silent_;
    BoundString caption_;
};

}  // namespace tarv
