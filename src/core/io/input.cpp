#include "core/io/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/errors.hpp"
#include "core/io/read_error.hpp"
#include "core/base/limits.hpp"

namespace vantrel::io {
namespace {

constexpr std::size_t kRawSize = std::size_t{1} << 17;  // 128 KiB of raw input at a time
// At most this much content per read, a millisecond or so: the poll is asked
// between reads, and one inflate call into a buffer of gigabytes (a gzip
// bomb read whole) would otherwise run for seconds.
constexpr std::size_t kMostContentPerRead = std::size_t{1} << 20;
constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

ssize_t read_retrying(int fd, char* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd, into, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

struct Input::Inflater {
  z_stream stream{};
  bool member_done = false;

  Inflater() {
    // 16 + window bits: a gzip wrapper, its header and CRC checked.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

Input::Input(int fd, std::string_view memory, std::string name, const InputOptions& options)
    : fd_(fd),
      memory_(memory),
      name_(std::move(name)),
      gzip_(options.gzip),
      skip_mark_(options.skip_byte_order_mark),
      max_bytes_(options.max_bytes == InputOptions::kProcessLimit ? current_limits().input_bytes
                                                                   : options.max_bytes),
      poll_(options.poll) {}

Input::Input(Input&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      memory_(other.memory_),
      name_(std::move(other.name_)),
      gzip_(other.gzip_),
      skip_mark_(other.skip_mark_),
      max_bytes_(other.max_bytes_),
      poll_(other.poll_),
      state_(other.state_),
      inflater_(std::move(other.inflater_)),
      raw_(std::move(other.raw_)),
      raw_begin_(other.raw_begin_),
      raw_end_(other.raw_end_),
      raw_eof_(other.raw_eof_),
      raw_offset_(other.raw_offset_),
      delivered_(other.delivered_),
      file_size_(other.file_size_),
      file_offset_(other.file_offset_),
      pending_(),
      pending_size_(other.pending_size_),
      pending_begin_(other.pending_begin_),
      skipped_mark_(other.skipped_mark_) {
  std::memcpy(pending_, other.pending_, sizeof pending_);
}

Input::~Input() {
  if (fd_ >= 0) ::close(fd_);
}

Input Input::open(std::string_view path, const InputOptions& options) {
  std::string owned(path);
  // open() would read only up to the first NUL and open some other file.
  if (owned.find('\0') != std::string::npos)
    throw FileOpenError(std::move(owned), 0, "path contains a NUL byte");
  int fd;
  do {
    fd = ::open(owned.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileOpenError(std::move(owned), errno);
  Input input(fd, {}, std::move(owned), options);
  struct stat status;
  if (::fstat(fd, &status) == 0) {
    if (options.refuse_directories && S_ISDIR(status.st_mode))
      throw FileOpenError(input.name_, EISDIR);
    if (S_ISREG(status.st_mode)) input.file_size_ = static_cast<std::uint64_t>(status.st_size);
  }
  return input;
}

Input Input::memory(std::string_view bytes, std::string name, const InputOptions& options) {
  Input input(-1, bytes, std::move(name), options);
  input.file_size_ = bytes.size();
  return input;
}

Input open_input(std::string_view path, StopPoll* poll) {
  InputOptions options;
  options.poll = poll;
  return Input::open(path, options);
}

void Input::read_failed(int error) const {
  throw ReadError(name_, "read error at byte " + std::to_string(file_offset_) + ": " +
                             std::strerror(error));
}

void Input::damaged(const std::string& why) const {
  throw ReadError(name_, "not a readable gzip file (" + why + " at compressed byte " +
                             std::to_string(raw_offset_ + raw_begin_) + ")");
}

// Appends more raw bytes to raw_[raw_begin_, raw_end_), moving what is left
// to the front first. False at the end of the source.
bool Input::fill_raw() {
  if (raw_eof_) return false;
  if (!raw_) raw_.reset(new char[kRawSize]);
  if (raw_begin_ > 0) {
    std::memmove(raw_.get(), raw_.get() + raw_begin_, raw_end_ - raw_begin_);
    raw_offset_ += raw_begin_;
    raw_end_ -= raw_begin_;
    raw_begin_ = 0;
  }
  const std::size_t room = kRawSize - raw_end_;
  if (room == 0) return true;
  std::size_t got;
  if (fd_ >= 0) {
    const ssize_t read = read_retrying(fd_, raw_.get() + raw_end_, room);
    if (read < 0) read_failed(errno);
    got = static_cast<std::size_t>(read);
    file_offset_ += got;
  } else {
    got = std::min(room, memory_.size());
    std::memcpy(raw_.get() + raw_end_, memory_.data(), got);
    memory_.remove_prefix(got);
  }
  if (got == 0) {
    raw_eof_ = true;
    return false;
  }
  raw_end_ += got;
  return true;
}

// Decides plain or gzip from the first two bytes.
void Input::start() {
  while (raw_end_ - raw_begin_ < sizeof kGzipMagic && fill_raw()) {
  }
  const bool magic = raw_end_ - raw_begin_ >= sizeof kGzipMagic &&
                     std::memcmp(raw_.get() + raw_begin_, kGzipMagic, sizeof kGzipMagic) == 0;
  if (gzip_ && magic) {
    inflater_ = std::make_unique<Inflater>();
    state_ = State::kInflating;
  } else {
    state_ = State::kPlain;
  }
}

// Plain content: what is left of the raw buffer, then straight from the
// source into the caller's buffer.
std::size_t Input::read_raw(char* into, std::size_t capacity) {
  if (raw_end_ > raw_begin_) {
    const std::size_t count = std::min(capacity, raw_end_ - raw_begin_);
    std::memcpy(into, raw_.get() + raw_begin_, count);
    raw_begin_ += count;
    return count;
  }
  if (fd_ >= 0) {
    const ssize_t got = read_retrying(fd_, into, capacity);
    if (got < 0) read_failed(errno);
    file_offset_ += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
  }
  const std::size_t count = std::min(capacity, memory_.size());
  std::memcpy(into, memory_.data(), count);
  memory_.remove_prefix(count);
  return count;
}

// Consumes zero bytes after a whole gzip member, through the end of the
// source; a byte that is not zero among them is damage (padding is all
// zeros, and a member starts with the gzip magic).
void Input::skip_zero_padding() {
  for (;;) {
    while (raw_begin_ < raw_end_) {
      if (raw_[raw_begin_] != '\0') damaged("a byte that is not zero in the padding after the data");
      ++raw_begin_;
    }
    if (poll_ != nullptr) poll_->check();  // padding can be long: Ctrl-C still stops
    if (!fill_raw()) return;
  }
}

std::size_t Input::inflate_some(char* into, std::size_t capacity) {
  z_stream& z = inflater_->stream;
  capacity = std::min<std::size_t>(capacity, UINT_MAX);
  for (;;) {
    // Steps that yield no content (empty members, one after another) are
    // counted too.
    if (poll_ != nullptr) poll_->tick();
    if (raw_end_ == raw_begin_) fill_raw();
    if (inflater_->member_done) {
      if (raw_end_ == raw_begin_) return 0;  // the end, after a whole member
      // Zero bytes after a member are padding (tar and some downloaders
      // leave them; gzip -d accepts them): skipped to the end.
      if (raw_[raw_begin_] == '\0') {
        skip_zero_padding();
        continue;
      }
      // Another member follows: it must be gzip too.
      inflateReset(&z);
      inflater_->member_done = false;
    }
    const std::size_t given = raw_end_ - raw_begin_;
    z.next_in = reinterpret_cast<Bytef*>(raw_.get() + raw_begin_);
    z.avail_in = static_cast<uInt>(given);
    z.next_out = reinterpret_cast<Bytef*>(into);
    z.avail_out = static_cast<uInt>(capacity);
    const int status = inflate(&z, Z_NO_FLUSH);
    raw_begin_ += given - z.avail_in;
    const std::size_t produced = capacity - z.avail_out;
    switch (status) {
      case Z_STREAM_END:
        inflater_->member_done = true;
        break;
      case Z_OK:
      case Z_BUF_ERROR:  // no progress possible: more input is needed
        if (produced == 0 && raw_end_ == raw_begin_ && raw_eof_)
          damaged("the compressed data ends early");
        break;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:
        damaged(z.msg != nullptr ? z.msg : "error " + std::to_string(status));
    }
    if (produced > 0) return produced;
  }
}

std::size_t Input::content(char* into, std::size_t capacity) {
  if (state_ == State::kStart) start();
  if (state_ == State::kEnd || capacity == 0) return 0;
  capacity = std::min(capacity, kMostContentPerRead);
  const std::size_t got =
      state_ == State::kInflating ? inflate_some(into, capacity) : read_raw(into, capacity);
  if (got == 0) state_ = State::kEnd;
  return got;
}

std::size_t Input::read(char* into, std::size_t capacity) {
  if (poll_ != nullptr) poll_->check();
  std::size_t got = 0;
  if (skip_mark_) {
    // The first three content bytes decide; they may come in pieces.
    skip_mark_ = false;
    while (pending_size_ < sizeof kByteOrderMark) {
      const std::size_t more =
          content(pending_ + pending_size_, sizeof kByteOrderMark - pending_size_);
      if (more == 0) break;
      pending_size_ += more;
    }
    if (pending_size_ == sizeof kByteOrderMark &&
        std::memcmp(pending_, kByteOrderMark, sizeof kByteOrderMark) == 0) {
      pending_size_ = 0;
      skipped_mark_ = true;
    }
  }
  if (pending_begin_ < pending_size_) {
    got = std::min(capacity, pending_size_ - pending_begin_);
    std::memcpy(into, pending_ + pending_begin_, got);
    pending_begin_ += got;
  } else {
    got = content(into, capacity);
  }
  delivered_ += got;
  if (delivered_ > max_bytes_)
    throw ResourceLimit(name_ + ": the content is larger than the input limit of " +
                        std::to_string(max_bytes_) + " bytes" +
                        (compressed() ? " once decompressed" : ""));
  return got;
}

std::string Input::read_all(std::size_t padding) {
  std::string out;
  std::size_t size = 0;
  // A plain file's size is known: one allocation (a compressed one grows).
  std::size_t want = std::size_t{1} << 16;
  if (file_size_ > 0 && file_size_ < max_bytes_) want = static_cast<std::size_t>(file_size_) + 1;
  out.resize(want + padding);
  for (;;) {
    if (out.size() - padding - size == 0) out.resize(2 * out.size() + padding);
    const std::size_t got = read(out.data() + size, out.size() - padding - size);
    if (got == 0) break;
    size += got;
  }
  out.resize(size + padding);
  std::memset(out.data() + size, 0, padding);
  out.resize(size);
  return out;
}

}  // namespace vantrel::io
