#include "platform/graphics/WritablePixels.h"

#include "AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <new>

namespace pv {
namespace {

// A write into a picture another holder shares goes to a copy of its own:
// the other holder's picture stays as it was.
TEST(WritablePixels, AWriteIntoASharedPictureLeavesTheOtherHoldersPicture)
{
    QImage picture(4, 3, QImage::Format_ARGB32_Premultiplied);
    picture.fill(0xFF102030u);
    const QImage kept = picture;
    const SkPixmap own = WritablePixmap(picture);
    ASSERT_TRUE(own.valid());
    own.at(1, 2) = 0xFFFFFFFFu;
    EXPECT_EQ(picture.pixel(1, 2), 0xFFFFFFFFu);
    EXPECT_EQ(kept.pixel(1, 2), 0xFF102030u);
    EXPECT_EQ(own.base, picture.constBits()) << "the rows after it are written without another copy";

    QImage none;
    EXPECT_EQ(WritableBits(none), nullptr);
    EXPECT_FALSE(WritablePixmap(none).valid());
}

// Where the copy of a shared picture, or the converted picture, cannot be
// allocated, the write is refused as out of memory instead of handing back
// nothing to write into; a picture of its own is written and converted in
// place, within the same limit.
TEST(WritablePixels, ACopyThatCannotBeAllocatedIsOutOfMemory)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    constexpr int kSide = 4096; // 64 MB
    QImage picture(kSide, kSide, QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    picture.fill(0x80FF0000u);
    QImage shared = picture, converted = picture;
    {
        const test::TAddressSpaceLimit limit(int64_t(kSide) * kSide * 2);
        ASSERT_TRUE(limit.Set());
        EXPECT_THROW(WritableBits(shared), std::bad_alloc);
        EXPECT_THROW(ConvertOwnTo(converted, QImage::Format_RGBA64), std::bad_alloc);
        shared = QImage();
        converted = QImage();
        EXPECT_NE(WritableBits(picture), nullptr) << "its own now";
        EXPECT_NO_THROW(ConvertOwnTo(picture, QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(picture.constScanLine(kSide - 1))[kSide - 1], 0x80800000u);
}

} // namespace
} // namespace pv
