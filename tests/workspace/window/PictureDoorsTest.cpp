// Every way a picture comes into the window asks the one question whether the
// window can work on it, before the picture is decoded, and refuses it with
// the message opening it gives.

#include "AddressSpaceLimit.h"
#include "FormFixture.h"
#include "PictureFiles.h"

#include "engine/ImageHistory.h"
#include "engine/Repository.h"
#include "overlays/OverlayPanel.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/PictureBudget.h"
#include "workspace/gallery/GalleryItems.h"
#include "workspace/text-and-print/TextTool.h"
#include "workspace/window/Clipboard.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace pv {
namespace {

using test::RecordingForm;

class PictureDoors : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(1000, 700);
        form.show();
        ASSERT_TRUE(test::OpenFlatPicture(form, 8, 8, 0xFF204060u));
        form.Label9Click(); // the text tool, whose window loads watermarks
        ASSERT_TRUE(form.FTextTool);
    }
    void TearDown() override { SetPictureBudgetForTests(0); }

    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }
    static void OfferOnClipboard(const char* type, const QByteArray& bytes)
    {
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(type), bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    struct TDoor {
        const char* name;
        std::function<void()> use;
        QString message;
    };
    // Each door refuses with its message, and nothing the user sees changes:
    // neither picture, the history, the gallery nor the placed watermark.
    void ExpectRefused(const TDoor& door)
    {
        SCOPED_TRACE(door.name);
        const ISkImage result = form.FSkImage, source = form.FSkSourceImage, watermark = form.FTextTool->FWmImage;
        const int steps = form.History->Count(), thumbnails = form.FGalleryItems->Count();
        form.messages.clear();
        door.use();
        EXPECT_EQ(form.messages, std::vector<QString>{door.message});
        EXPECT_EQ(form.FSkImage, result);
        EXPECT_EQ(form.FSkSourceImage, source);
        EXPECT_EQ(form.FTextTool->FWmImage, watermark);
        EXPECT_EQ(form.History->Count(), steps);
        EXPECT_EQ(form.FGalleryItems->Count(), thumbnails);
    }

    QTemporaryDir dir;
    RecordingForm form;
};

// A 16000 x 16000 PNG (a few hundred bytes; its header tells its size) is
// refused by pasting and by the gallery's "+" as opening refuses it.
TEST_F(PictureDoors, AHugePictureIsRefusedByPasteAndTheGalleryPlusAsByOpening)
{
    const QByteArray bytes = test::PngHeaderOfSize(16000, 16000);
    const QString huge = Write("huge.png", bytes);
    const QString tooLarge = QStringLiteral("Image too large for available memory: ");
    const TDoor doors[] = {
        {"open", [&] { LoadLargeImage(form.FilesView(), huge); }, tooLarge + huge},
        {"paste",
         [&] {
             OfferOnClipboard("image/png", bytes);
             form.PasteMIClick();
         },
         tooLarge + QStringLiteral("16000 x 16000")},
        {"the gallery's +", [&] { form.AddFileToGallery(huge); },
         QStringLiteral("Error loading image: ") + tooLarge + huge},
    };
    for (const TDoor& door : doors)
        ExpectRefused(door);
}

// Pictures whose header hides their size from a quick look are refused by
// every door from the header, with the size their decoder would make, before
// a pixel is decoded: a GIF of 35 bytes whose 16000 x 16000 frame lies on a
// screen of 0 x 0, and a grey JPEG whose 16000 x 16000 frame follows a stray byte.
TEST_F(PictureDoors, APictureWhoseHeaderHidesItsSizeIsRefusedByEveryDoor)
{
    const QByteArray gif = test::GifWithFrame(0, 0, 0, 0, 16000, 16000);
    const auto segment = [](int marker, const QByteArray& body) {
        return QByteArray::fromHex("ff") + char(marker) + char((body.size() + 2) >> 8) + char(body.size() + 2) + body;
    };
    const QByteArray oneCode = QByteArray::fromHex("01000000000000000000000000000000") + '\0';
    const QByteArray jpeg = QByteArray::fromHex("ffd8") + segment(0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) +
                            "\x42" + segment(0xC0, QByteArray::fromHex("083e803e8001011100")) +
                            segment(0xDB, '\0' + QByteArray(64, '\1')) + segment(0xC4, '\0' + oneCode) +
                            segment(0xC4, '\x10' + oneCode) + segment(0xDA, QByteArray::fromHex("010100003f00")) +
                            QByteArray(4, '\0') + QByteArray::fromHex("ffd9");
    const QString tooLarge = QStringLiteral("Image too large for available memory: ");
    const struct {
        const char* name;
        const char* type;
        QByteArray bytes;
        const char* size;
    } files[] = {{"frame.gif", "image/gif", gif, "16000 x 16000"}, {"stray.jpg", "image/jpeg", jpeg, "16000 x 16000"}};
    for (const auto& f : files) {
        const QString path = Write(f.name, f.bytes);
        const TDoor doors[] = {
            {"open", [&] { LoadLargeImage(form.FilesView(), path); }, tooLarge + path},
            {"paste",
             [&] {
                 OfferOnClipboard(f.type, f.bytes);
                 form.PasteMIClick();
             },
             tooLarge + QString::fromLatin1(f.size)},
            {"the gallery's +", [&] { form.AddFileToGallery(path); },
             QStringLiteral("Error loading image: ") + tooLarge + path},
            {"watermark", [&] { form.LoadWatermarkFile(path); }, tooLarge + QString::fromLatin1(f.name)},
        };
        for (const TDoor& door : doors)
            ExpectRefused(door);
    }
}

// Where the memory a picture needs cannot be had (the process held to the
// address space it takes and half of what the picture would add), pasting it
// and the gallery's "+" refuse it as too large, and the open picture and its
// history stay: a GIF whose 0 x 0 screen hides its 16000 x 16000 frame, and
// one whose screen gives its size, within what the window works on. The doors
// are used in a child process, so that a crash fails the test and does not
// end the suite.
TEST_F(PictureDoors, APictureThatCannotBeHeldInMemoryIsRefusedByPasteAndTheGalleryPlus)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        QByteArray bytes;
        int side;
    } pictures[] = {
        {"hidden.gif", test::GifOfOneFrameCutShort(0, 0, 16000, 16000), 16000},
        {"honest.gif", test::GifOfOneFrameCutShort(8000, 8000, 8000, 8000), 8000},
    };
    SetPictureBudgetForTests(int64_t(8000) * 8000);
    const QString tooLarge = QStringLiteral("Image too large for available memory");
    auto useTheDoors = [&] {
        for (const auto& picture : pictures) {
            const QString file = Write(picture.name, picture.bytes);
            const QSize size = ImageHeaderSizeOfData(picture.bytes);
            const TDoor doors[] = {
                {"paste",
                 [&] {
                     OfferOnClipboard("image/gif", picture.bytes);
                     form.PasteMIClick();
                 },
                 size.isValid() ? tooLarge + QStringLiteral(": %1 x %2").arg(size.width()).arg(size.height())
                                : tooLarge},
                {"the gallery's +", [&] { form.AddFileToGallery(file); },
                 QStringLiteral("Error loading image: ") + tooLarge + QStringLiteral(": ") + file},
            };
            const test::TAddressSpaceLimit limit(int64_t(picture.side) * picture.side * 2);
            if (!limit.Set())
                std::_Exit(2);
            for (const TDoor& door : doors)
                ExpectRefused(door);
        }
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    };
    EXPECT_EXIT(useTheDoors(), ::testing::ExitedWithCode(0), "");
}

// With the budget made smaller than a 16 x 16 picture, every door refuses it.
TEST_F(PictureDoors, EveryDoorAsksTheOneBudget)
{
    const QByteArray png = test::EncodedWithQt(test::RedOverBlue(), "png");
    const QString file = Write("picture.png", png);
    const QString tooLarge = QStringLiteral("Image too large for available memory: ");
    const TDoor doors[] = {
        {"open", [&] { LoadLargeImage(form.FilesView(), file); }, tooLarge + file},
        {"drop", [&] { DropFiles(form.FilesView(), {file}); }, tooLarge + file},
        {"paste of a file's bytes",
         [&] {
             OfferOnClipboard("image/png", png);
             form.PasteMIClick();
         },
         tooLarge + QStringLiteral("16 x 16")},
        {"paste of Qt's image",
         [&] {
             auto* data = new QMimeData;
             data->setImageData(test::RedOverBlue());
             QGuiApplication::clipboard()->setMimeData(data);
             form.PasteMIClick();
         },
         tooLarge + QStringLiteral("16 x 16")},
        {"the gallery's +", [&] { form.AddFileToGallery(file); },
         QStringLiteral("Error loading image: ") + tooLarge + file},
        {"watermark", [&] { form.LoadWatermarkFile(file); }, tooLarge + QStringLiteral("picture.png")},
        {"texture or frame",
         [&] {
             QString error;
             EXPECT_TRUE(LoadUserPicture(file, error).isNull());
             form.ShowMessage(error);
         },
         tooLarge + QStringLiteral("picture.png")},
    };
    SetPictureBudgetForTests(16 * 16 - 1);
    for (const TDoor& door : doors)
        ExpectRefused(door);
    EXPECT_EQ(Form3().LoadBrushesToRepository({file}), 0) << "a brush too large is left out";

    // One pixel more and the same picture comes in.
    SetPictureBudgetForTests(16 * 16);
    EXPECT_TRUE(LoadLargeImage(form.FilesView(), file));
    EXPECT_TRUE(test::IsRedOverBlue(form.FSkImage));
}

// Data offered as a picture that is none the window reads (a drawing, a
// portable pixmap) is said when pasted; text on the clipboard is no picture
// and pastes nothing, silently.
TEST_F(PictureDoors, PastingDataThatIsNoReadablePictureSaysSo)
{
    const ISkImage result = form.FSkImage;
    const int steps = form.History->Count();
    const struct {
        const char* type;
        QByteArray bytes;
    } offers[] = {
        {"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>"},
        {"image/x-portable-pixmap", QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\xFF')},
        {"image/png", "a PNG cut off before its header"},
    };
    for (const auto& offer : offers) {
        SCOPED_TRACE(offer.type);
        form.messages.clear();
        OfferOnClipboard(offer.type, offer.bytes);
        form.PasteMIClick();
        EXPECT_EQ(form.messages,
                  std::vector<QString>{QStringLiteral("Failed to load image: ") + QString::fromLatin1(offer.type)});
    }
    form.messages.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    form.PasteMIClick();
    EXPECT_TRUE(form.messages.empty());
    EXPECT_EQ(form.FSkImage, result);
    EXPECT_EQ(form.History->Count(), steps);
}

} // namespace
} // namespace pv
