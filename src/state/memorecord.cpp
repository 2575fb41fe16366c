/*
 * A bounds change comes in two kinds: setBounds moves the pane and lets the explicit bounds follow
 * through windowCreated, while setLayoutBounds moves it and leaves them behind.
 */
#include "memorecord.h"

namespace tess {

SetBits anchorsForAlign(TAlign align)
{
    using enum TAnchorKind;
    switch (align) {
    case TAlign::alTop: return setOf(akLeft, akTop, akRight);
    case TAlign::alBottom: return setOf(akLeft, akRight, akBottom);
    case TAlign::alLeft: return setOf(akLeft, akTop, akBottom);
    case TAlign::alRight: return setOf(akTop, akRight, akBottom);
    case TAlign::alClient: return setOf(akLeft, akTop, akRight, akBottom);
    case TAlign::alNone:
    case TAlign::alCustom: break;
    }
    // alNone and alCustom leave the switch and pin left and top, the mask 3.
    return setOf(akLeft, akTop);
}

void MemoRecord::windowCreated()
{
    // During a read the explicit bounds are left alone, so setBounds then does no more than
    // setLayoutBounds.
    if (loading)
        return;
    explicitLeft = left;
    explicitTop = top;
    explicitWidth = width;
    explicitHeight = height;
}

void MemoRecord::setBounds(std::int32_t newLeft, std::int32_t newTop, std::int32_t newWidth, std::int32_t newHeight)
{
    setLayoutBounds(newLeft, newTop, newWidth, newHeight);
    windowCreated();
}

void MemoRecord::setLayoutBounds(std::int32_t newLeft, std::int32_t newTop, std::int32_t newWidth,
                                 std::int32_t newHeight)
{
    left = newLeft;
    top = newTop;
    width = newWidth;
    height = newHeight;
}

} // namespace tess
