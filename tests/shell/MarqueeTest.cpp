/*
 * Checks the caption marquee. AdvanceMarquee moves a TMarqueeState through waiting, scrolling,
 * resting and jumping back, driven by elapsed milliseconds and a speed in pixels per second.
 * TMarqueeGroup decides which TLabel captions scroll, wraps them while they run and restores them
 * on Teardown. The group reads its time from a clock set with SetMarqueeClock, so the test can
 * drive each tick by hand.
 */
#include "shell/Marquee.h"

#include "platform/widgets/Label.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(Marquee, WaitsScrollsRestsAndJumpsBack)
{
    TMarqueeState s;
    s.LabelWidth = 100;
    s.TextWidth = 200; // 100 pixels too wide
    // The overflow is TextWidth - LabelWidth = 100. The first 3000 ms (0 + 2999 + 1) hold the text
    // at x 0 before scrolling starts.
    EXPECT_EQ(AdvanceMarquee(s, 0, 50), 0);
    EXPECT_EQ(AdvanceMarquee(s, 2999, 50), 0);
    EXPECT_EQ(s.Phase, TMarqueePhase::WaitStart);
    AdvanceMarquee(s, 1, 50);
    EXPECT_EQ(s.Phase, TMarqueePhase::Scrolling);
    // 100 pixels at 50 px/s in 16 ms ticks: about 2 seconds.
    int ticks = 0;
    while (s.Phase == TMarqueePhase::Scrolling && ticks < 1000) {
        AdvanceMarquee(s, 16, 50);
        ++ticks;
    }
    EXPECT_NEAR(ticks * 16, 2000, 16);
    EXPECT_EQ(MarqueeTextX(s), -100);
    // At the end the text rests: 1799 ms keep it at -100, and the next millisecond brings it back
    // to 0 and starts a new 1800 ms wait.
    EXPECT_EQ(s.WaitCount, 1800);
    EXPECT_EQ(AdvanceMarquee(s, 1799, 50), -100);
    EXPECT_EQ(AdvanceMarquee(s, 1, 50), 0);
    EXPECT_EQ(s.Phase, TMarqueePhase::WaitStart);
    EXPECT_EQ(s.WaitCount, 1800);
}

TEST(Marquee, AStalledLoopAdvancesByAtMostAFiftiethOfASecond)
{
    TMarqueeState s;
    s.LabelWidth = 10;
    s.TextWidth = 200;
    s.Phase = TMarqueePhase::Scrolling;
    // A 200 ms step is capped: the text moves 2.5 px at 50 px/s, then 5 px more at 100 px/s, not
    // the 10 and 20 px the whole gap would give.
    EXPECT_FLOAT_EQ(AdvanceMarquee(s, 200, 50), -2.5f);
    EXPECT_FLOAT_EQ(AdvanceMarquee(s, 200, 100), -7.5f);
}

TEST(Marquee, OnlyCaptionsMoreThan8PixelsTooWideScrollAndTeardownPutsThemBack)
{
    int64_t now = 1000;
    SetMarqueeClock([&now] { return now; });
    QWidget parent;
    const QString text = QStringLiteral("Copy to clipboard");
    auto* seven = new TLabel(text, &parent);
    auto* nine = new TLabel(text, &parent);
    const int textWidth = int(std::ceil(QFontMetricsF(seven->font()).horizontalAdvance(text)));
    seven->setGeometry(10, 10, textWidth - 7, 20);
    nine->setGeometry(10, 40, textWidth - 9, 20);
    TMarqueeGroup group(50);
    // seven is 7 px narrower than its text and is left alone. nine is 9 px narrower, so it is
    // moved into a holder that sits where it was and is 24 px high.
    EXPECT_FALSE(group.AddLabel(seven));
    EXPECT_TRUE(group.AddLabel(nine));
    EXPECT_EQ(seven->parentWidget(), &parent);
    ASSERT_NE(nine->parentWidget(), &parent);
    EXPECT_EQ(nine->parentWidget()->geometry(), QRect(10, 40, textWidth - 9, 24));
    group.Start();
    EXPECT_TRUE(group.Running());
    group.Tick(); // the first tick measures from itself
    now += 3000;  // the wait at the start
    group.Tick();
    now += 40;
    group.Tick(); // 2 pixels at 50 px/s
    EXPECT_EQ(nine->x(), -2);
    group.Teardown();
    EXPECT_FALSE(group.Running());
    EXPECT_EQ(nine->parentWidget(), &parent);
    EXPECT_EQ(nine->geometry(), QRect(10, 40, textWidth - 9, 20));
    // Only the two labels remain under the parent, so the holder is gone.
    EXPECT_EQ(parent.findChildren<QWidget*>().size(), 2);
    SetMarqueeClock({});
}

// A caption that does not fit either scrolls or ends in an ellipsis: none is
// cut silently, whatever its overflow and size.
TEST(Marquee, ACaptionTooWideEitherScrollsOrEndsInAnEllipsis)
{
    QWidget parent;
    const QString text = QString::fromUtf8("Aus Zwischenablage einf\u00fcgen");
    for (const double size : {12.0, 14.0, 16.0, 18.0, 20.0, 24.0}) {
        for (int over = 1; over <= 12; ++over) {
            auto* label = new TLabel(text, &parent);
            label->setFontSize(size);
            const double textWidth = QFontMetricsF(label->font()).horizontalAdvance(text);
            // The width floor(textWidth) - over + 1 leaves the label short of its text by less
            // than 1 px when over is 1, and by about 12 px when over is 12.
            label->setGeometry(0, 0, int(std::floor(textWidth)) - over + 1, 24);
            TMarqueeGroup group(50);
            const bool scrolls = group.AddLabel(label);
            EXPECT_TRUE(scrolls || label->shownText().endsWith(QChar(0x2026)))
                << size << " px, " << over << " px too wide: " << label->shownText().toStdString();
            group.Teardown();
            delete label;
        }
    }
}

} // namespace
} // namespace pv
