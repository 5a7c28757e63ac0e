// The real serial line against a pty: the test holds the master, as the modem would, and
// a COMn entry in the door's folder points at the slave.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/posix_parts.h"
#include "platform/posix_platform.h"

namespace craps {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Each test gets its own folder, a pty, and a platform whose root holds the link com1 to the
// slave. What the platform writes comes out at master_ through caller_receives, and what the test
// writes to master_ is picked up through door_receives.
class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("craps-serial-" + std::to_string(std::random_device()()));
    fs::create_directory(root_);
    int slave = -1;
    ASSERT_EQ(::openpty(&master_, &slave, nullptr, nullptr, nullptr), 0);
    // The name must be asked for while the slave is still open. The link keeps working after the
    // close because it holds the path, not the descriptor.
    fs::create_symlink(::ttyname(slave), root_ / "com1");  // letter case need not match
    ::close(slave);
    platform_ = make_posix_platform({.root = root_.string(), .console = false});
  }
  void TearDown() override {
    // The platform goes first, so whatever line it still holds is closed while the master and the
    // folder exist.
    platform_.reset();
    // -1 means there is nothing to close: either openpty failed, after which TearDown still runs,
    // or the hang-up test has closed the master itself.
    if (master_ >= 0) ::close(master_);
    fs::remove_all(root_);
  }

  // What the caller's side receives, until `count` bytes or a second of silence.
  std::string caller_receives(std::size_t count) {
    std::string bytes;
    pollfd ready{master_, POLLIN, 0};
    // The one-second timeout starts anew with each chunk. The count only stops the loop and does
    // not cap the result: a chunk may carry more, so surplus bytes show up in the caller's
    // comparison.
    while (bytes.size() < count && ::poll(&ready, 1, 1000) > 0) {
      char chunk[512];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  // What the door reads from the line, waiting as the door does, until `count` bytes.
  std::string door_receives(std::size_t count) {
    std::string bytes;
    // Unlike the silence limit above, this is one deadline for the whole text, however steadily
    // bytes arrive. The last wait may run past it by up to half a second.
    const auto give_up = steady_clock::now() + std::chrono::seconds(2);
    while (bytes.size() < count && steady_clock::now() < give_up) {
      // Reads until the line is empty and only then waits, so bytes that are already there cost no
      // delay.
      if (const auto byte = platform_->read_line_byte()) {
        bytes += static_cast<char>(*byte);
      } else {
        platform_->wait_for_input(milliseconds(500));
      }
    }
    return bytes;
  }

  termios line_mode() {
    termios mode{};
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(::tcgetattr(master_, &mode), 0);  // a pty master reports its slave's mode
    return mode;
  }

  fs::path root_;
  int master_ = -1;
  std::unique_ptr<Platform> platform_;
};

// All 256 values, so that the ones a terminal driver may act on are among them: 0x03, carriage
// return, 0x11 and 0x13, and those with the top bit set.
std::string every_byte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

TEST(DeviceText, GivesPortSpeedAndFraming) {
  struct Case {
    const char* text;
    posix::LineSettings settings;
  };
  // The expected values run port, speed, parity, data bits, stop bits. "COM3:9600" keeps its speed
  // and takes E,7,1 for the rest, while "COM99:" takes 300 as well. A lower-case parity letter
  // comes back in upper case.
  const Case cases[] = {
      {"COM1:2400,N,8,1,CS,DS,CD", {1, 2400, 'N', 8, 1}},
      {"com12:19200,e,7,2,CS,DS,CD", {12, 19200, 'E', 7, 2}},
      {"Com2:300 ,N,8,1,CS,DS,CD", {2, 300, 'N', 8, 1}},  // RBBS's speed text keeps a blank
      {"COM1:38400,O,8,1", {1, 38400, 'O', 8, 1}},
      {"COM3:9600", {3, 9600, 'E', 7, 1}},  // BASIC's defaults for what is left out
      {"COM99:", {99, 300, 'E', 7, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(posix::parse_device_text(c.text), c.settings);
  }
}

TEST_F(SerialLineTest, OpensTheComEntryRawAtTheTextsSpeed) {
  // A pty keeps the speed and stop bits it is given, but always reads back 8 bits, no parity.
  struct Case {
    const char* text;
    speed_t speed;
    bool odd, two_stop_bits;
  };
  // Even parity and none both expect PARODD clear, so only the O case shows that the parity letter
  // reaches the line.
  const Case cases[] = {
      {"COM1:2400,N,8,1,CS,DS,CD", B2400, false, false},
      {"com1:19200,E,7,2,CS,DS,CD", B19200, false, true},
      {"COM1:38400,O,8,1", B38400, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform_->open_serial(c.text);
    ASSERT_TRUE(platform_->line_open());
    const termios mode = line_mode();
    EXPECT_EQ(::cfgetospeed(&mode), c.speed);
    EXPECT_EQ(::cfgetispeed(&mode), c.speed);
    EXPECT_EQ((mode.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    // HUPCL would drop the modem's control lines when the door closes the port, and CRTSCTS would
    // turn on hardware flow control.
    EXPECT_EQ(mode.c_cflag & (HUPCL | CRTSCTS), 0u);
    // ICANON would hold input back until a line end, ECHO would send the caller's keys back, and
    // ISIG would turn a typed 0x03 into a signal.
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Each of these alters input: ICRNL turns carriage return into line feed, IXON swallows 0x11
    // and 0x13, and ISTRIP clears the top bit.
    EXPECT_EQ(mode.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
    platform_->close_line();
    EXPECT_FALSE(platform_->line_open());
  }
}

TEST_F(SerialLineTest, CarriesEveryByteBothWaysUnchanged) {
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  EXPECT_TRUE(platform_->carrier_detected());
  const std::string bytes = every_byte();
  // One thread can write first and read afterwards because 256 bytes fit in the pty's buffer.
  platform_->write_line(bytes);
  EXPECT_EQ(caller_receives(bytes.size()), bytes);
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), 256);
  EXPECT_EQ(door_receives(bytes.size()), bytes);
  // Nothing is left over, and reading an empty line returns at once instead of blocking.
  EXPECT_EQ(platform_->read_line_byte(), std::nullopt);
}

TEST_F(SerialLineTest, WaitSleepsUntilTheCallerTypes) {
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  auto start = steady_clock::now();
  platform_->wait_for_input(milliseconds(200));
  // The lower bound is 50 ms under the wait asked for, to allow for timer slack.
  EXPECT_GE(steady_clock::now() - start, milliseconds(150));

  ASSERT_EQ(::write(master_, "Y", 1), 1);
  start = steady_clock::now();
  platform_->wait_for_input(std::chrono::seconds(5));
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(1));
  // The wait only reports that input is there; the byte is still unread afterwards.
  EXPECT_EQ(platform_->read_line_byte(), 'Y');
}

TEST_F(SerialLineTest, AHangUpDropsTheCarrierAndWritesStillReturn) {
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  ASSERT_TRUE(platform_->carrier_detected());
  ::close(master_);
  master_ = -1;
  EXPECT_FALSE(platform_->carrier_detected());
  EXPECT_NO_THROW(platform_->write_line(std::string(100'000, 'x')));
  EXPECT_EQ(platform_->read_line_byte(), std::nullopt);
  // Asked again because the failed write and read in between must not bring the carrier back.
  EXPECT_FALSE(platform_->carrier_detected());
}

TEST_F(SerialLineTest, AFarSideThatStopsReadingCountsAsGoneAfterTheStallLimit) {
  constexpr milliseconds kStallLimit{300};
  // Replaces the fixture's platform before any line is open, so that the stall takes 300 ms
  // instead of seconds.
  platform_ = make_posix_platform(
      {.root = root_.string(), .console = false, .serial_stall_limit = kStallLimit});
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  const auto start = steady_clock::now();
  platform_->write_line(std::string(1 << 20, 'x'));  // far more than the pty holds
  // The limit without room; a pty may free a little room once after the first stall.
  const auto took = steady_clock::now() - start;
  EXPECT_GE(took, kStallLimit);
  EXPECT_LT(took, 6 * kStallLimit);
  // The master is still open here, so the lost carrier comes from the stall alone and not from a
  // hang-up.
  EXPECT_FALSE(platform_->carrier_detected());
}

TEST(SerialStallLimit, IsWhatOneKilobyteTakesAtTheLinesSpeedAndAtLeastFiveSeconds) {
  struct Case {
    speed_t speed;
    milliseconds limit;
  };
  // 1024 bytes of 10 bits are 10,240 bits: at 300 a second that takes 34.133 s, at 1200 it takes
  // 8.533 s. At 2400 it would be 4.267 s, which the floor raises to 5 s.
  const Case cases[] = {
      {B300, milliseconds(34'133)},  // 10 bits a byte
      {B1200, milliseconds(8'533)},
      {B2400, milliseconds(5'000)},
      {B38400, milliseconds(5'000)},
  };
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    termios mode{};
    ASSERT_EQ(::tcgetattr(slave, &mode), 0);
    ::cfsetospeed(&mode, c.speed);
    ::cfsetispeed(&mode, c.speed);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
    EXPECT_EQ(posix::stall_limit_of(slave), c.limit);
  }
  ::close(slave);
  ::close(master);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(posix::stall_limit_of(pipe_ends[1]), milliseconds(5'000));  // no terminal
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_F(SerialLineTest, AnEndingSignalCutsAStalledWriteShort) {
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  // The signal goes to the whole process while the main thread is inside write_line, so either
  // thread may be the one that handles it.
  std::thread host([] {
    std::this_thread::sleep_for(milliseconds(200));
    ::kill(::getpid(), SIGHUP);
  });
  const auto start = steady_clock::now();
  platform_->write_line(std::string(1 << 20, 'x'));
  // Two seconds is well below the five-second floor of the stall limit, so an early return is owed
  // to the signal.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
  // A thread that is still joinable when destroyed ends the program, so the join must come before
  // the test's end.
  host.join();
  EXPECT_TRUE(platform_->hangup_signalled());
}

TEST_F(SerialLineTest, RejectsWhatNamesNoUsablePort) {
  // COM3 is a link to nothing and COM4 an ordinary file, so their texts are well formed and only
  // the opening can fail.
  fs::create_symlink(root_ / "nothing-here", root_ / "COM3");
  std::ofstream(root_ / "COM4") << "not a device";
  struct Case {
    const char* text;
    int error;
  };
  // EINVAL stands for a text that is refused, even where the com1 entry exists. Ports run from 1
  // to 99: COM0 and COM100 fail here, while COM99 is accepted in the text test above.
  const Case cases[] = {
      {"", EINVAL},
      {"COM", EINVAL},
      {"COM:2400,N,8,1", EINVAL},
      {"COM0:2400,N,8,1", EINVAL},
      {"COM100:2400,N,8,1", EINVAL},
      {"LPT1:2400,N,8,1", EINVAL},
      {"../COM1:2400,N,8,1", EINVAL},
      {"/dev/ttyS0:2400,N,8,1", EINVAL},
      {"COM1:2401,N,8,1", EINVAL},
      {"COM1:fast,N,8,1", EINVAL},
      {"COM1:2400,X,8,1", EINVAL},
      {"COM1:2400,N,9,1", EINVAL},
      {"COM1:2400,N,8,3", EINVAL},
      {"COM3:2400,N,8,1,CS,DS,CD", ENOENT},
      {"COM4:2400,N,8,1,CS,DS,CD", ENOTTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Stays 0 when nothing is thrown, which then fails the comparison below.
    int error = 0;
    try {
      platform_->open_serial(c.text);
    } catch (const IoError& failure) {
      error = failure.error_number;
    }
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(platform_->line_open());
  }
}

TEST_F(SerialLineTest, AnEndingSignalIsReportedAndCutsWaitsShort) {
  platform_->open_serial("COM1:2400,N,8,1,CS,DS,CD");
  EXPECT_FALSE(platform_->hangup_signalled());
  // raise returns only after the handler has run in this thread, so the flag can be checked on the
  // next line.
  std::raise(SIGHUP);
  EXPECT_TRUE(platform_->hangup_signalled());
  const auto start = steady_clock::now();
  platform_->pause(std::chrono::seconds(10));
  platform_->wait_for_input(std::chrono::seconds(10));
  platform_->write_line("still returns");
  // The pause and the wait ask for 20 seconds together, so neither may run its course once the
  // signal has come.
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace craps
