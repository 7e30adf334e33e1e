#pragma once

// Small helpers the test programs share.

#include "puzzlestate.h"

#include <QTest>

#include <chrono>

#ifdef QT_WIDGETS_LIB
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#endif

// Handles events until CONDITION holds, for at most TIMEOUT; whether it held.
// The tests wait with this, not with QTRY_*: Qt 6.8's QTRY_IMPL turns its
// timeout into std::chrono::milliseconds and stores the count in an int, a
// narrowing that -Wconversion (an error in the dev preset) reports in every
// test that expands the macro.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

// Heights of towers 0..2 add up to n and every stack shrinks upwards.
inline bool stacksAreLegal(const PuzzleState &state, int n)
{
    if (state.Altura[0] + state.Altura[1] + state.Altura[2] != n)
        return false;
    for (int t = 0; t < 3; ++t)
        for (int j = 1; j < state.Altura[t]; ++j)
            if (state.Torres[t][j] >= state.Torres[t][j - 1])
                return false;
    return true;
}

#ifdef QT_WIDGETS_LIB
// Where the style draws one part of a scroll bar (an arrow, the thumb, the groove).
inline QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}
#endif
