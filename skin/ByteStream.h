// A byte stream in the C library's manner, and one over a block of memory: what the PNG
// decoder reads an image from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CByteStream {
 public:
  virtual ~CByteStream() = default;
  virtual void Close() = 0;
  // Whole elements read or written.
  virtual std::size_t Read(void* buffer, std::size_t elementSize, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t elementSize, std::size_t count) = 0;
  // Origins: 0 from the start, 1 from the position, 2 from the end.
  virtual bool Seek(std::int64_t offset, int origin) = 0;
  // -1 when not open.
  virtual std::int64_t Tell() const = 0;
  virtual std::int64_t Size() const = 0;
  virtual bool IsOpen() const = 0;
  virtual bool AtEnd() const = 0;
  // Position beyond the data: 1; not: 0; not open: -1.
  virtual int PastEnd() const = 0;
  virtual bool PutByte(std::uint8_t byte) = 0;
  // -1 at the end.
  virtual int GetByte() = 0;
};

// Over a given block (not owned, only read), or a buffer of its own that writing grows in
// 4096-byte steps. Reads never go past the data's length.
class CMemStream : public CByteStream {
 public:
  static constexpr std::size_t kGrowth = 4096;

  // An empty stream that owns what it writes.
  CMemStream() = default;
  // Reads `length` bytes at `data`, which must outlive the stream.
  CMemStream(const std::uint8_t* data, std::size_t length);
  ~CMemStream() override;
  CMemStream(const CMemStream&) = delete;
  CMemStream& operator=(const CMemStream&) = delete;

  void Close() override;
  std::size_t Read(void* buffer, std::size_t elementSize, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t elementSize, std::size_t count) override;
  bool Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() const override;
  std::int64_t Size() const override;
  bool IsOpen() const override;
  bool AtEnd() const override;
  int PastEnd() const override;
  bool PutByte(std::uint8_t byte) override;
  int GetByte() override;

  const std::uint8_t* data() const { return ownsBuffer_ ? owned_.data() : given_; }

 private:
  // Makes the buffer the stream's own, with room for `length` bytes.
  bool Reserve(std::size_t length);

  const std::uint8_t* given_ = nullptr;
  std::vector<std::uint8_t> owned_;
  std::size_t length_ = 0;
  bool ownsBuffer_ = true;
  std::size_t position_ = 0;
  std::size_t capacity_ = 0;
  bool open_ = true;
};
