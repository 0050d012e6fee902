#include "workspace/window/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace pv {
namespace {

// The icon and text of the box the real window shows, read while it is open;
// the box is then closed.
std::pair<QMessageBox::Icon, QString> ShownBox(const std::function<void()>& show)
{
    std::pair<QMessageBox::Icon, QString> seen{QMessageBox::NoIcon, QString()};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->icon(), box->text()};
            box->accept();
        }
    });
    poll.start(10);
    show();
    return seen;
}

// Failures and refusals come with the warning icon; what went well with the
// information icon.
TEST(MessageBoxes, AFailureWarnsAndANoteInforms)
{
    TForm1 form;
    const QString failure = QStringLiteral("Failed to load image: /photos/broken.jpg");
    const QString note = QStringLiteral("Parameters saved successfully!");
    EXPECT_EQ(ShownBox([&] { form.ShowMessage(failure); }), std::make_pair(QMessageBox::Warning, failure));
    EXPECT_EQ(ShownBox([&] { form.ShowNote(note); }), std::make_pair(QMessageBox::Information, note));
    // A note leaves the next message a warning.
    EXPECT_EQ(ShownBox([&] { form.ShowMessage(failure); }).first, QMessageBox::Warning);
}

} // namespace
} // namespace pv
