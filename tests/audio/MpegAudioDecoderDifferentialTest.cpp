// The decoder against libmpg123 over MP3 files made here with sox and lame: every sampling rate
// (the 8-12 kHz family has no conformance stream), every channel mode, 8 to 320 kbit/s, and
// signals that force long and short blocks, silence and full scale. Within 1 LSB at every sample
// and 0.30 LSB rms per file, clipped samples excepted. The files are made in the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/audio/DecoderTestUtil.h"

#include <mpg123.h>

using namespace decodertest;

namespace {

// The rate is both the sample rate sox synthesizes at and the rate lame resamples to. The mode is
// passed straight to lame -m, and any mode other than 'm' makes sox write two channels.
struct FixtureCase {
  int rate;
  char mode;  // lame -m: m mono, s stereo, d dual channel, j joint stereo
  int kbps;
  const char* signal;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.rate << "Hz " << c.mode << " " << c.kbps << "kbps " << c.signal;
}

// Builds the sox synth arguments for a signal name. In stereo the second channel gets a different
// generator, so channel mix-ups show up. Any name not matched here, such as "fullscale", falls
// through to the last line: a square/sine pair at volume 1.0.
std::string SoxSignal(const std::string& signal, bool stereo) {
  if (signal == "sweep") return stereo ? "sine 30-12000 sine 8000-60" : "sine 30-12000";
  if (signal == "noise") return stereo ? "whitenoise pinknoise vol 0.6" : "whitenoise vol 0.6";
  if (signal == "transients") return stereo ? "square 3 square 5 vol 0.8" : "square 3 vol 0.8";
  if (signal == "silence") return "sine 1000 vol 0";
  return stereo ? "square 110 sine 440 vol 1.0" : "square 110 vol 1.0";  // full scale
}

// Discards all output and returns std::system's status, which is 0 when the command succeeds.
int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Makes (once) the MP3 file of a case in the build tree and returns its path, or "" on failure.
std::string MakeFixture(const FixtureCase& c) {
  namespace fs = std::filesystem;
  // Errors from create_directories are kept in ec and not checked here. A directory that cannot be
  // made shows up as a failing sox run below.
  const fs::path dir = fs::path(KESTRUNE_BINARY_DIR) / "test-fixtures" / "decoder";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string base =
      std::to_string(c.rate) + "_" + c.mode + "_" + std::to_string(c.kbps) + "_" + c.signal;
  const fs::path mp3 = dir / (base + ".mp3");
  // A finished file is reused across runs. Both tools write to .tmp names and only the final
  // rename produces this path, so a run that fails partway never leaves a file that would be taken
  // as done.
  if (fs::exists(mp3)) return mp3.string();
  const bool stereo = c.mode != 'm';
  const fs::path wav = dir / (base + ".tmp.wav");
  const fs::path tmp = dir / (base + ".tmp.mp3");
  char khz[16];
  // Gives lame the rate in kHz, e.g. "44.1" for 44100 and "8" for 8000.
  std::snprintf(khz, sizeof khz, "%g", c.rate / 1000.0);
  if (Run("sox -n -r " + std::to_string(c.rate) + " -c " + (stereo ? "2" : "1") + " -b 16 '" +
          wav.string() + "' synth 2 " + SoxSignal(c.signal, stereo)) != 0) {
    return "";
  }
  if (Run(std::string("lame --quiet -t --cbr -b ") + std::to_string(c.kbps) + " -m " + c.mode +
          " --resample " + khz + " '" + wav.string() + "' '" + tmp.string() + "'") != 0) {
    return "";
  }
  fs::remove(wav, ec);
  fs::rename(tmp, mp3, ec);
  // The returned result depends on ec as left by the rename.
  return ec ? "" : mp3.string();
}

// libmpg123's float output scaled to 16-bit units, without gapless trimming.
bool DecodeWithMpg123(const std::string& path, std::vector<float>& out, long& rate, int& channels) {
#if MPG123_API_VERSION < 46
  mpg123_init();
#endif
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) return false;
  // With gapless trimming off, the encoder delay and padding stay in libmpg123's output. Sample i
  // of both decodes is then compared directly below.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
  bool ok = mpg123_open(mh, path.c_str()) == MPG123_OK;
  int encoding = 0;
  ok = ok && mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK;
  // Clearing all formats and then allowing one restricts output to 32-bit float at the stream's
  // own rate and channel count.
  ok = ok && mpg123_format_none(mh) == MPG123_OK &&
       mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32) == MPG123_OK;
  while (ok) {
    float buf[4608];
    size_t done = 0;
    // The buffer holds 4608 floats, and done counts bytes. Each float is scaled by 32768, so full
    // scale lands in 16-bit units.
    const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf), sizeof buf, &done);
    for (size_t i = 0; i < done / sizeof(float); ++i) out.push_back(buf[i] * 32768.0f);
    // MPG123_NEW_FORMAT still counts as a good read; any other status except DONE stops decoding
    // and reports failure.
    if (r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) ok = false;
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return ok;
}

class DifferentialTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DifferentialTest, MatchesLibmpg123) {
  const FixtureCase& c = GetParam();
  const std::string path = MakeFixture(c);
  ASSERT_FALSE(path.empty()) << "sox or lame failed";
  std::vector<float> ref;
  long rate = 0;
  int channels = 0;
  ASSERT_TRUE(DecodeWithMpg123(path, ref, rate, channels));
  ASSERT_EQ(rate, c.rate);

  const DecodeResult ours = DecodeAll(ReadFile(path));
  ASSERT_FALSE(ours.frameFormat.empty());
  // The format word packs rate * 256 + channels. For example, 44100 Hz stereo gives 11289602.
  EXPECT_EQ(ours.frameFormat.front(), uint32_t(c.rate) * 256 + uint32_t(channels));
  // MPEG-1 rates (32 kHz and above) carry 1152 samples per channel per frame, and lower rates
  // carry 576. For example, 22050 Hz stereo gives 1152 values per frame.
  const size_t frameValues = size_t(c.rate >= 32000 ? 1152 : 576) * size_t(channels);
  const size_t n = std::min(ours.pcm.size(), ref.size());
  // The two decodes may differ in length by at most one frame, and they must overlap by more than
  // ten frames.
  EXPECT_LE(std::max(ours.pcm.size(), ref.size()) - n, frameValues);
  ASSERT_GT(n, frameValues * 10);

  int maxDiff = 0;
  double sum = 0.0;
  size_t counted = 0;
  for (size_t i = 0; i < n; ++i) {
    const float r = ref[i];
    // A reference value at or beyond the int16 limits cannot be matched by 16-bit output, so it
    // counts neither toward the maximum nor toward the rms.
    if (r >= 32767.0f || r <= -32768.0f) continue;  // clipped samples
    const int d = int(ours.pcm[i]) - int(std::lrint(r));
    // Reports only the first sample above 1 LSB: once maxDiff exceeds 1, later samples add no
    // further failures.
    if (std::abs(d) > 1 && maxDiff <= 1) {
      ADD_FAILURE() << "first difference above 1 LSB at sample " << i << ": ours " << ours.pcm[i]
                    << ", libmpg123 " << r;
    }
    maxDiff = std::max(maxDiff, std::abs(d));
    sum += double(d) * d;
    ++counted;
  }
  // If every sample was clipped, counted is 0 and the rms is reported as 0.
  const double rms = counted ? std::sqrt(sum / double(counted)) : 0.0;
  std::printf("%d Hz %c %d kbit/s %s: max %d LSB, rms %.4f LSB\n", c.rate, c.mode, c.kbps, c.signal,
              maxDiff, rms);
  EXPECT_LE(maxDiff, 1);
  EXPECT_LE(rms, 0.30);
}

const FixtureCase kCases[] = {
    {8000, 'm', 8, "sweep"},         {8000, 'j', 16, "noise"},
    {8000, 's', 32, "transients"},   {11025, 'm', 32, "transients"},
    {11025, 's', 64, "sweep"},       {12000, 'j', 48, "fullscale"},
    {12000, 'd', 64, "noise"},       {16000, 'm', 24, "silence"},
    {16000, 'j', 64, "transients"},  {22050, 's', 96, "noise"},
    {22050, 'j', 32, "sweep"},       {24000, 'd', 128, "fullscale"},
    {24000, 'm', 160, "transients"}, {32000, 'j', 40, "sweep"},
    {32000, 's', 128, "transients"}, {44100, 'j', 128, "sweep"},
    {44100, 'm', 64, "transients"},  {44100, 'd', 192, "noise"},
    {44100, 's', 320, "fullscale"},  {44100, 'j', 128, "transients"},
    {48000, 'j', 320, "noise"},      {48000, 'j', 32, "transients"},
    {48000, 'm', 96, "silence"},
};

// Produces names such as 44100_j_128_sweep. The signal part keeps the two 44100 Hz joint 128
// kbit/s cases distinct.
INSTANTIATE_TEST_SUITE_P(Fixtures, DifferentialTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           const FixtureCase& c = info.param;
                           return std::to_string(c.rate) + "_" + c.mode + "_" +
                                  std::to_string(c.kbps) + "_" + c.signal;
                         });

}  // namespace
