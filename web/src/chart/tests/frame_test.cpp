/*
 * Checks the chart frame and the writing of pictures by reading pixels back and by looking at the
 * files and log output that result. Pixels are compared with the global chart_colours, whose
 * indices are set by init_graph, so each test makes its image first. The writing tests cover a
 * good file, a path that cannot be opened, a null image and a full device.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "syslog_capture.h"
#include "temp_dir.h"
#include "vorn_chart.h"

namespace {

// Gives the palette index of the pixel, not its RGB value, so it compares directly with the fields
// of chart_colours.
int colour_at(const vornImage& image, int x, int y) { return gdImageGetPixel(image.get(), x, y); }

struct Rgb {
  int r, g, b;
};

TEST(ChartFrame, AllocatesTheStandardPaletteInOrder) {
  vornImage image = init_graph("T", 100, 80);
  ASSERT_TRUE(image);
  const Rgb expected[] = {{192, 192, 192}, {128, 128, 128}, {0, 0, 0},   {255, 255, 255}, {0, 128, 92},
                          {255, 128, 0},   {0, 0, 255},     {255, 0, 0}, {0, 192, 255},   {255, 255, 0}};
  // The exact total matters because pie_chart_image allocates further colours behind these ten.
  ASSERT_EQ(gdImageColorsTotal(image.get()), 10);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(gdImageRed(image.get(), i), expected[i].r) << i;
    EXPECT_EQ(gdImageGreen(image.get(), i), expected[i].g) << i;
    EXPECT_EQ(gdImageBlue(image.get(), i), expected[i].b) << i;
  }
  const vornChartColours& c = chart_colours;
  EXPECT_EQ(c.grey, 0);
  EXPECT_EQ(c.black, 2);
  EXPECT_EQ(c.yellow, 9);
}

TEST(ChartFrame, DrawsBevelFramesAndTitle) {
  vornImage image = init_graph("Title", 200, 100);
  ASSERT_TRUE(image);
  const vornChartColours& c = chart_colours;
  EXPECT_EQ(colour_at(image, 0, 0), c.black);      // outer rectangle
  EXPECT_EQ(colour_at(image, 199, 99), c.black);
  EXPECT_EQ(colour_at(image, 3, 50), c.white);     // left bevel
  EXPECT_EQ(colour_at(image, 100, 2), c.white);    // upper bevel
  EXPECT_EQ(colour_at(image, 100, 97), c.dkgrey);  // lower bevel
  EXPECT_EQ(colour_at(image, 196, 50), c.dkgrey);  // right bevel
  // The bevel takes columns 0 to 4, so 5 is the first background pixel.
  EXPECT_EQ(colour_at(image, 5, 50), c.grey);      // background behind the bevel
  EXPECT_EQ(colour_at(image, 20, 50), c.black);    // plot frame (20,25)-(179,79)
  EXPECT_EQ(colour_at(image, 179, 50), c.black);
  EXPECT_EQ(colour_at(image, 100, 79), c.black);
  EXPECT_EQ(colour_at(image, 19, 50), c.white);    // inner frame (19,24)-(178,78)
  EXPECT_EQ(colour_at(image, 100, 78), c.white);
  EXPECT_EQ(colour_at(image, 100, 50), c.grey);
  int title_pixels = 0;
  // "Title" is 5 characters of 7 pixels starting at x = 20, in rows 8 to 20.
  for (int y = 8; y < 21; y++)
    for (int x = 20; x < 20 + 5 * 7; x++) title_pixels += colour_at(image, x, y) == c.blue;
  EXPECT_GT(title_pixels, 20);
  // x = 57 lies just past the last character cell, which ends at 54, so the title must not reach
  // it.
  EXPECT_EQ(colour_at(image, 20 + 5 * 7 + 2, 14), c.grey);
}

TEST(ChartFrame, PlaceholderCarriesItsTextOnAChartFrame) {
  vornImage image = not_available_image("Calls", "No data");
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSX(image.get()), 512);
  EXPECT_EQ(gdImageSY(image.get()), 256);
  int text_pixels = 0;
  // "No data" is 7 characters, each 9 pixels wide and 15 high in the giant font, starting at (128,
  // 128).
  for (int y = 128; y < 128 + 15; y++)
    for (int x = 128; x < 128 + 7 * 9; x++) text_pixels += colour_at(image, x, y) == chart_colours.black;
  EXPECT_GT(text_pixels, 40);
  EXPECT_EQ(colour_at(image, 20, 100), chart_colours.black);
}

// Decodes the whole file, so a damaged JPEG or another format gives false, as does a wrong size.
bool is_jpeg_of_size(const std::string& path, int width, int height) {
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  gdImagePtr image = gdImageCreateFromJpeg(in);
  fclose(in);
  if (image == nullptr) return false;
  bool ok = gdImageSX(image) == width && gdImageSY(image) == height;
  gdImageDestroy(image);
  return ok;
}

TEST(ChartWriting, WritesAProgressiveJpegOfThePictureSize) {
  TempDir dir;
  std::string file = dir.file("none.jpg");
  ASSERT_EQ(vorn_draw_not_available_chart("Calls", "No data", file.c_str()), 0);
  EXPECT_TRUE(is_jpeg_of_size(file, 512, 256));
  std::string bytes = dir.read("none.jpg");
  ASSERT_GT(bytes.size(), 4u);
  // The bytes FF D8 open every JPEG file.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  // Start of a progressive frame.
  EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos);
}

TEST(ChartWriting, AFileThatCannotBeOpenedFailsAndLeavesNothing) {
  TempDir dir;
  // The folder "missing" is never created, so fopen fails and no file may appear.
  std::string file = dir.file("missing/none.jpg");
  EXPECT_EQ(vorn_draw_not_available_chart("Calls", "No data", file.c_str()), -1);
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
  // A null image is refused before the file is opened, so x.jpg must not come into being.
  EXPECT_EQ(write_picture(nullptr, dir.file("x.jpg").c_str()), -1);
  EXPECT_NE(stat(dir.file("x.jpg").c_str(), &st), 0);
}

TEST(ChartWriting, AFullDiskIsAFailure) {
  struct stat st;
  // /dev/full can be opened but refuses every write for lack of space, so the -1 comes from
  // writing and not from fopen.
  ASSERT_EQ(stat("/dev/full", &st), 0) << "needs /dev/full to see a write fail";
  unsigned long values[2] = {1, 2};
  // Capturing has to start before the drawing call, which both installs the libgd handler and
  // triggers the message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vorn_draw_chart("Calls", values, 2, 0, "/dev/full"), -1);
  // The library's complaint goes to the log, not to standard error (the client's connection).
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Together with the empty standard error this shows that the message went through
  // log_gd_message, which puts "libgd" in front.
  EXPECT_TRUE(log_contains("libgd"));
}

}  // namespace
