// Pictures written by the builder: scrambled under their DATAS path, decodable, sized.
#include "tools/lib/pictures.h"

#include <gtest/gtest.h>

#include "platform/rtl.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"

namespace {

constexpr int32_t kKey = 12345;

// Uses EXPECT because the ASSERT macros need a function returning void; after a failed decode the
// test goes on with whatever the image holds.
TImage Decode(const std::vector<uint8_t>& bytes, int& channels) {
  TImage image;
  EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), image, channels));
  return image;
}

TEST(WritePicture, ScrambledUnderItsPathAndDecodable) {
  testing_support::TempDir dir;
  tools::TCanvas canvas(30, 20);
  canvas.VerticalGradient({{0.0f, tools::Hex(0xFF0000)}, {1.0f, tools::Hex(0x0000FF)}});
  tools::WritePicture(dir.path(), "GRAPHICS\\TEST.ZQG", canvas.ToImage(false), kKey);
  const std::vector<uint8_t> stored = tools::ReadHostFile(dir.path() / "GRAPHICS" / "TEST.ZQG");
  TImage ignored;
  int channels = 0;
  // If the stored bytes decoded as they are, the picture would have been written without
  // scrambling.
  EXPECT_FALSE(DecodeImage(stored.data(), stored.size(), ignored, channels)) << "stored scrambled";
  const TImage image = Decode(tools::ReadUnscrambled(dir.path(), "GRAPHICS\\TEST.ZQG", kKey), channels);
  EXPECT_EQ(30, image.Width);
  EXPECT_EQ(20, image.Height);
  EXPECT_EQ(3, channels);
  EXPECT_EQ(255, image.Pixels[0]) << "red at the top";
  // Pixels hold four bytes each even though the file has three channels: row 19 of width 30 starts
  // at byte 2280, and blue is 2 further on.
  EXPECT_EQ(255, image.Pixels[(19 * 30) * 4 + 2]) << "blue at the bottom";
}

TEST(WritePictureFile, TakesImagesAndRefusesOtherFiles) {
  testing_support::TempDir dir;
  tools::TCanvas canvas(8, 8);
  const std::vector<uint8_t> png = EncodePng(canvas.ToImage(true));
  tools::WriteHostFile(dir.path() / "in.png", png);
  tools::WritePictureFile(dir.path(), "FONTS\\X.ZQP", dir.path() / "in.png", kKey);
  // Equal bytes show that an image file is taken over as it is and not encoded again.
  EXPECT_EQ(png, tools::ReadUnscrambled(dir.path(), "FONTS\\X.ZQP", kKey));
  dir.Write("in.txt", "not a picture");
  EXPECT_THROW(tools::WritePictureFile(dir.path(), "FONTS\\Y.ZQP", dir.path() / "in.txt", kKey), EConvertError);
}

TEST(DemoPictures, FullScreenPicturesAtTheDesignSize) {
  // Reads the data set in the build folder, so the demo data must be built before this test runs.
  const std::filesystem::path datas = std::filesystem::path(RP_BINARY_DIR) / "DATAS";
  for (const char* name : {"GRAPHICS\\DEFAULT.ZQG", "GRAPHICS\\SPLASH.ZQG", "GRAPHICS\\G-1.ZQG", "GRAPHICS\\G-2.ZQG"}) {
    // Names the picture in failures reported from inside Decode.
    SCOPED_TRACE(name);
    int channels = 0;
    const TImage image = Decode(tools::ReadUnscrambled(datas, name, tools::kDefaultDataKey), channels);
    EXPECT_EQ(800, image.Width);
    EXPECT_EQ(600, image.Height);
  }
}

}  // namespace
