// The audio device registry, the clocked-mixing rate, the headless clock hook and the capture
// file. The capture is a plain RIFF WAVE file whose sizes are filled in when it is closed.
#include "platform/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zv::platform {
namespace {

// Published with release and acquire ordering, so a thread that loads the pointer also sees the
// device object the setter built before storing it.
std::atomic<const AudioDevice*> g_desktop{nullptr};
// Starts at 48000, and the setter puts 48000 back for any zero or negative rate.
std::atomic<int> g_clocked_rate{48000};
std::atomic<void (*)()> g_clock_hook{nullptr};

// The one capture in progress: fd is -1 while closed, failed latches after the first error so the
// message is printed once and later writes are skipped, and buffer is reused from write to write.
struct Capture {
  int fd = -1;
  int rate = 0;
  uint64_t data_bytes = 0;
  bool failed = false;
  std::string path;
  std::vector<int16_t> buffer;
};

Capture& capture() {
  static Capture c;
  return c;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The 44-byte header of a 16-bit stereo PCM file holding `data_bytes` of samples.
void make_header(uint8_t* h, int rate, uint64_t data_bytes) {
  // Clamped so that 36 + data still fits in 32 bits: five gigabytes of samples give 0xFFFFFFDB
  // here and 0xFFFFFFFF as the RIFF size.
  uint32_t data = data_bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(data_bytes);
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  put32(h + 24, static_cast<uint32_t>(rate));
  // Byte rate and block align follow from two channels of two bytes: 44100 Hz gives 176400 bytes
  // per second and 4 bytes per frame.
  put32(h + 28, static_cast<uint32_t>(rate) * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
}

bool write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; zero or
    // an error ends it as a failure.
    ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void capture_failed(Capture& c) {
  if (!c.failed) std::fprintf(stderr, "zorvex: cannot write '%s'\n", c.path.c_str());
  c.failed = true;
}

}  // namespace

const AudioDevice* desktop_audio_device() {
  return g_desktop.load(std::memory_order_acquire);
}
void set_desktop_audio_device(const AudioDevice* device) {
  g_desktop.store(device, std::memory_order_release);
}

int clocked_audio_rate() {
  return g_clocked_rate.load(std::memory_order_relaxed);
}
void set_clocked_audio_rate(int rate) {
  g_clocked_rate.store(rate > 0 ? rate : 48000, std::memory_order_relaxed);
}

void set_headless_clock_hook(void (*hook)()) {
  g_clock_hook.store(hook, std::memory_order_release);
}
void run_headless_clock_hook() {
  if (auto hook = g_clock_hook.load(std::memory_order_acquire)) hook();
}

bool audio_capture_open(const std::string& path, int rate) {
  Capture& c = capture();
  // Any earlier capture is finished first (its header completed), then the state is reset so an
  // old failure does not carry over.
  audio_capture_close();
  c = Capture{};
  c.path = path;
  c.rate = rate;
  c.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  uint8_t header[44];
  // The sizes are zero for now; audio_capture_close rewrites the header with the real ones.
  make_header(header, rate, 0);
  if (c.fd < 0 || !write_all(c.fd, header, sizeof header)) {
    capture_failed(c);
    return false;
  }
  return true;
}

bool audio_capture_active() {
  return capture().fd >= 0;
}

void audio_capture_write(const float* frames, int count) {
  Capture& c = capture();
  if (c.fd < 0 || c.failed || count <= 0) return;
  // count is in stereo frames, so frames must hold count * 2 floats.
  c.buffer.resize(static_cast<size_t>(count) * 2);
  for (size_t i = 0; i < c.buffer.size(); ++i) {
    // Rounded to 16 bits and clamped: 1.0 becomes 32768 and is held at 32767, while -1.0 gives
    // -32768.
    float s = std::nearbyint(frames[i] * 32768.0f);
    c.buffer[i] = static_cast<int16_t>(s > 32767.0f ? 32767.0f : (s < -32768.0f ? -32768.0f : s));
  }
  if (!write_all(c.fd, c.buffer.data(), c.buffer.size() * 2)) {
    capture_failed(c);
    return;
  }
  // Only fully written samples are counted, so the header never claims bytes that failed.
  c.data_bytes += c.buffer.size() * 2;
}

bool audio_capture_close() {
  Capture& c = capture();
  // Already closed: the answer still tells whether a failure was recorded.
  if (c.fd < 0) return !c.failed;
  uint8_t header[44];
  make_header(header, c.rate, c.data_bytes);
  // pwrite puts the header at offset 0 without moving the file position; it is skipped once the
  // capture has failed.
  if (!c.failed && ::pwrite(c.fd, header, sizeof header, 0) != sizeof header) capture_failed(c);
  if (::close(c.fd) != 0) capture_failed(c);
  // With fd back at -1 a second close only repeats the failure state.
  c.fd = -1;
  return !c.failed;
}

}  // namespace zv::platform
