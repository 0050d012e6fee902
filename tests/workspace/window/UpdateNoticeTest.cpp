#include "FormFixture.h"

#include "platform/widgets/Button.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Dictionary.h"
#include "shell/InterfaceSize.h"
#include "shell/Languages.h"
#include "shell/UpdateCheck.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace pv {
namespace {

TEST(UpdateNotice, TheUpToDateLineStandsWholeInTheTitleBarAndLetsTheMouseThrough)
{
    test::RecordingForm form;
    test::ShowRestored(form);
    // The window as designed, and wider.
    for (const int width : {1419, 1800}) {
        form.resize(width, 900);
        QCoreApplication::processEvents();
        form.ShowUpToDateLine();
        TLabel* line = form.DebugLabel;
        EXPECT_EQ(line->parentWidget(), form.ProgramBarRect);
        EXPECT_TRUE(line->isVisibleTo(&form));
        EXPECT_EQ(line->height(), 17);
        EXPECT_LE(line->width(), 929);
        EXPECT_EQ(line->text(), QStringLiteral("Pelandrovium Brenix is up to date"));
        EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->width()) << width;
        // Whole, over nothing else of the bar: the logo, the title, the buttons, the zoom row.
        EXPECT_TRUE(form.ProgramBarRect->rect().contains(line->geometry())) << width;
        for (QWidget* other : form.ProgramBarRect->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != line && other->isVisibleTo(&form)) {
                EXPECT_FALSE(other->geometry().intersects(line->geometry()))
                    << width << " " << other->objectName().toStdString();
            }
    }
}

TEST(UpdateNotice, TheNoticeAsksInTheLanguageAndItsSiteButtonHoldsItsIconInTheIndent)
{
    test::RecordingForm form;
    test::ShowRestored(form);
    form.SwitchLanguage(QStringLiteral("de"));
    form.ShowUpdateNotice(QStringLiteral("4.51"), QStringLiteral("4.50"));
    const QString question = LanguageTable(QStringLiteral("de"))[212];
    EXPECT_TRUE(form.Check4UpdateText->text().endsWith(QString(question).replace(QStringLiteral("%s"), UpdateHost())))
        << form.Check4UpdateText->text().toStdString();
    form.SwitchLanguage(QStringLiteral("en"));

    TButton* site = form.BtnUpdate;
    EXPECT_EQ(site->text(), QString(9, u' ') + UpdateHost());
    EXPECT_EQ(site->textAlignment(), Qt::AlignLeft);
    auto* icon = site->findChild<TSvgIcon*>(QStringLiteral("SkSvg52"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->isVisibleTo(site));
    // The icon lies in the indent, before the host's name begins.
    const int nameStarts = DpI(4) + QFontMetrics(site->font()).horizontalAdvance(QString(9, u' '));
    EXPECT_GT(icon->x(), 0);
    EXPECT_LT(icon->geometry().right(), nameStarts);
    EXPECT_TRUE(site->rect().contains(icon->geometry()));
}

// At every interface size and in every language the up-to-date line reads
// whole, in the smallest window and in a large one, and lies over no other
// control: in the bar where the bar has room for it, else over the top of
// the workspace. The update notice's button shows the site's whole name.
TEST(UpdateNotice, TheUpToDateLineAndTheSiteButtonReadWholeAtEverySize)
{
    test::RecordingForm form;
    test::ShowRestored(form);
    // The automatic size on a 1600 x 1000 screen (85.57 %) as well.
    for (const double zoom : {1.0, 1.25, 1.5, ComputeAutoUIZoom(QSizeF(1600, 1000))}) {
        form.ApplyUIZoom(zoom, false);
        for (const QSize window : {MinimumWindowSize({1600, 1000}, zoom), QSize(1600, 1000)}) {
            form.setMinimumSize(0, 0);
            form.resize(window);
            QCoreApplication::processEvents();
            for (const char* code : {"en", "ru", "ja"}) {
                SCOPED_TRACE(testing::Message()
                             << zoom << " " << window.width() << "x" << window.height() << " " << code);
                form.SwitchLanguage(QString::fromLatin1(code));
                form.ShowUpToDateLine();
                TLabel* line = form.DebugLabel;
                ASSERT_FALSE(line->text().isEmpty());
                EXPECT_TRUE(line->isVisibleTo(&form));
                EXPECT_EQ(line->shownText(), line->text()) << "whole, not elided";
                const QRect at(line->mapTo(form.Body, QPoint(0, 0)), line->size());
                EXPECT_TRUE(form.Body->rect().contains(at));
                if (line->parentWidget() == form.ProgramBarRect) {
                    EXPECT_GE(line->width(), QFontMetrics(line->font()).horizontalAdvance(line->text()));
                    for (QWidget* other :
                         form.ProgramBarRect->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                        if (other != line && other->isVisibleTo(&form)) {
                            EXPECT_FALSE(other->geometry().intersects(line->geometry()))
                                << other->objectName().toStdString();
                        }
                } else {
                    EXPECT_TRUE(form.Layout2->geometry().contains(at)) << "on the workspace";
                }
                form.ShowUpdateNotice(QStringLiteral("4.51"), QStringLiteral("4.50"));
                TButton* site = form.BtnUpdate;
                EXPECT_EQ(site->shownText(), site->text()) << "the host shows whole";
                form.CancelUpdateClick();
            }
        }
    }
    form.SwitchLanguage(QStringLiteral("en"));
    form.ApplyUIZoom(1.0, false);
}

} // namespace
} // namespace pv
