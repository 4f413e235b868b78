// The in-memory file system of handlelist_fuzz: the same files and the same provoked failures as
// tests/fakes/fake_file_system.h, for the calls that the handle list makes, without its call log
// and its table of error texts. Under ASan every allocation records a stack trace, and the log's
// strings (one a Read, and a read may give a single byte) and the table made for each fake were
// most of the target's time. Files keep their buffers when a fake is Reset for the next input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handlelist/file_system.h"

namespace tolvane {

class LeanFileSystem : public FileSystem {
 public:
  // Files are written "now", after the system's start, and the logon time is unknown: no list
  // is stale.
  static constexpr std::uint64_t kNow = 2000000;
  static constexpr std::uint64_t kSystemStart = 1000000;

  // Failures to provoke; 0 means none.
  std::string open_fails_path;  // OpenForReading of this path fails with open_fails
  std::uint32_t open_fails = 0;
  std::string create_fails_path;  // CreateNew of this path fails with create_fails
  std::uint32_t create_fails = 0;
  std::uint32_t replace_fails = 0;
  std::uint32_t write_fails = 0;
  std::uint32_t flush_fails = 0;
  std::uint32_t lock_fails = 0;           // what every wait for the guard gives
  std::uint64_t disk_room = UINT64_MAX;   // bytes that writes may still add before falling short
  std::uint32_t read_chunk = UINT32_MAX;  // most bytes that one Read gives
  bool size_understated = false;          // Size reports half of the real size

  int guards_held = 0;
  int open_files = 0;

  // Back to no files and no failures; the files' buffers stay for reuse.
  void Reset() {
    for (Node& node : nodes_) node.exists = false;
    open_fails_path.clear();
    open_fails = 0;
    create_fails_path.clear();
    create_fails = 0;
    replace_fails = write_fails = flush_fails = lock_fails = 0;
    disk_room = UINT64_MAX;
    read_chunk = UINT32_MAX;
    size_understated = false;
    guards_held = open_files = 0;
  }

  void AddFile(const std::string& path, std::string_view bytes) {
    Node& node = Make(path);
    node.bytes.assign(bytes.data(), bytes.size());
  }
  void SetReadOnly(const std::string& path) {
    if (Node* node = Find(path)) node->read_only = true;
  }
  void SetWritable(const std::string& path) {
    if (Node* node = Find(path)) node->read_only = false;
  }
  bool Exists(const std::string& path) const { return Find(path) != nullptr; }
  const std::string& Bytes(const std::string& path) const { return Find(path)->bytes; }

  std::uint32_t FileAttributes(const std::string& path) override {
    const Node* node = Find(path);
    if (node == nullptr) return kInvalidFileAttributes;
    return node->read_only ? 0x21 : 0x20;
  }

  std::uint32_t OpenForReading(const std::string& path, std::unique_ptr<File>* file) override {
    if (open_fails != 0 && path == open_fails_path) return open_fails;
    Node* node = Find(path);
    if (node == nullptr) return kErrorFileNotFound;
    *file = std::make_unique<LeanFile>(*this, *node);
    return 0;
  }

  std::uint32_t OpenForReplacing(const std::string& path, std::unique_ptr<File>* file) override {
    Node* node = Find(path);
    if (node == nullptr) return kErrorFileNotFound;
    if (std::uint32_t error = Refusal(*node)) return error;
    *file = std::make_unique<LeanFile>(*this, *node);
    return 0;
  }

  std::uint32_t CreateNew(const std::string& path, std::uint32_t,
                          std::unique_ptr<File>* file) override {
    if (create_fails != 0 && path == create_fails_path) return create_fails;
    if (Find(path) != nullptr) return kErrorFileExists;
    *file = std::make_unique<LeanFile>(*this, Make(path));
    return 0;
  }

  std::uint32_t Rename(const std::string& from, const std::string& to) override {
    Node* source = Find(from);
    if (source == nullptr) return kErrorFileNotFound;
    if (source->open_count != 0) return kErrorSharingViolation;
    if (Find(to) != nullptr) return kErrorAlreadyExists;
    source->path = to;
    return 0;
  }

  std::uint32_t Replace(const std::string& from, const std::string& to) override {
    if (replace_fails != 0) return replace_fails;
    Node* source = Find(from);
    if (source == nullptr) return kErrorFileNotFound;
    if (source->open_count != 0) return kErrorSharingViolation;
    Node* target = Find(to);
    if (target != nullptr) {
      if (target->read_only) return kErrorAccessDenied;
      if (target->open_count != 0) return kErrorSharingViolation;
    } else {
      target = &Make(to);
    }
    target->bytes.swap(source->bytes);
    target->read_only = source->read_only;
    source->exists = false;
    return 0;
  }

  std::uint32_t Remove(const std::string& path) override {
    Node* node = Find(path);
    if (node == nullptr) return kErrorFileNotFound;
    if (node->read_only) return kErrorAccessDenied;
    if (node->open_count != 0) return kErrorSharingViolation;
    node->exists = false;
    return 0;
  }

  // Every file whose path begins with `prefix` (the target's files stand in one folder).
  std::uint32_t FindFiles(const std::string& prefix, std::vector<FoundFile>* found) override {
    const std::size_t name_at = prefix.find_last_of('\\') + 1;
    for (const Node& node : nodes_)
      if (node.exists && node.path.compare(0, prefix.size(), prefix) == 0)
        found->push_back({node.path.substr(name_at), kNow, FileAttributes(node.path)});
    return 0;
  }

  // Leftovers of a save: any file with a name of "<path>.".
  bool HasSavesOf(const std::string& path) {
    std::vector<FoundFile> found;
    FindFiles(path + ".", &found);
    for (const FoundFile& file : found) {
      const std::string_view name = file.name;
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".tmp" || name.substr(name.size() - 4) == ".new"))
        return true;
    }
    return false;
  }

  std::uint32_t ProcessId() override { return 4242; }

  // ASCII alone: the target's texts beyond it are refused, as a code page that lacks them would.
  bool ExactAnsiText(const std::string& text, std::string* ansi) override {
    for (char c : text)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    *ansi = text;
    return true;
  }

  std::string FullPathName(const std::string& path) override {
    bool absolute = (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
    return absolute ? path : "C:\\Work\\" + path;
  }

  std::string SystemErrorText(std::uint32_t code) override {
    switch (code) {
      case kErrorFileNotFound:
        return "The system cannot find the file specified.\r\n";
      case kErrorPathNotFound:
        return "The system cannot find the path specified.\r\n";
      case kErrorAccessDenied:
        return "Access is denied.\r\n";
      case kErrorSharingViolation:
        return "The process cannot access the file because it is being used by another "
               "process.\r\n";
      case kErrorLockViolation:
        return "The process cannot access the file because another process has locked a "
               "portion of the file.\r\n";
      case kErrorDiskFull:
        return "There is not enough space on the disk.\r\n";
      case kWaitTimeout:
        return "The wait operation timed out.\r\n";
      default:
        return std::string();
    }
  }

  // No folder can be named: the guard goes by the full path.
  std::string FinalPath(const std::string&) override { return std::string(); }

  std::uint32_t OpenRunGuard(const std::string&, const std::string&, bool,
                             std::unique_ptr<RunGuard>* guard) override {
    *guard = std::make_unique<LeanGuard>(*this);
    return 0;
  }

 private:
  struct Node {
    std::string path;
    std::string bytes;
    bool exists = false;
    bool read_only = false;
    int open_count = 0;  // open Files of this process
  };

  class LeanFile : public File {
   public:
    LeanFile(LeanFileSystem& fs, Node& node) : fs_(fs), node_(node) {
      ++node_.open_count;
      ++fs_.open_files;
    }
    ~LeanFile() override {
      --node_.open_count;
      --fs_.open_files;
    }

    std::uint32_t Size(std::uint64_t* size) override {
      *size = node_.bytes.size();
      if (fs_.size_understated) *size /= 2;
      return 0;
    }

    std::uint32_t Read(char* data, std::uint32_t size, std::uint32_t* read) override {
      std::size_t n = std::min<std::size_t>({size, fs_.read_chunk, node_.bytes.size() - position_});
      std::copy_n(node_.bytes.data() + position_, n, data);
      position_ += n;
      *read = static_cast<std::uint32_t>(n);
      return 0;
    }

    std::uint32_t Write(const char* data, std::uint32_t size, std::uint32_t* written) override {
      *written = 0;
      if (fs_.write_fails != 0) return fs_.write_fails;
      std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fs_.disk_room));
      fs_.disk_room -= n;
      node_.bytes.append(data, n);
      *written = n;
      return 0;
    }

    std::uint32_t Flush() override { return fs_.flush_fails; }

    std::uint32_t LastWriteTime(std::uint64_t* time) override {
      *time = kNow;
      return 0;
    }

   private:
    LeanFileSystem& fs_;
    Node& node_;
    std::size_t position_ = 0;
  };

  class LeanGuard : public RunGuard {
   public:
    explicit LeanGuard(LeanFileSystem& fs) : fs_(fs) {}
    ~LeanGuard() override {
      if (taken_) --fs_.guards_held;
    }

    std::uint32_t Wait(std::uint32_t) override {
      if (fs_.lock_fails != 0) return fs_.lock_fails;
      taken_ = true;
      ++fs_.guards_held;
      return 0;
    }
    std::uint32_t WaitForFolder(std::uint32_t) override { return 0; }
    std::uint32_t TurnsEnded() override { return 0; }
    std::uint32_t FolderTurnsEnded() override { return 0; }
    void NoteProgress() override {}
    void SetWaitingOnWindow(bool) override {}
    bool HolderWaitsOnWindow() override { return false; }
    bool HolderInFileCall() override { return false; }

   private:
    LeanFileSystem& fs_;
    bool taken_ = false;
  };

  // Why a create over an existing file is refused, as the system would refuse it; 0: it is not.
  static std::uint32_t Refusal(const Node& node) {
    if (node.read_only) return kErrorAccessDenied;
    if (node.open_count != 0) return kErrorSharingViolation;
    return 0;
  }

  const Node* Find(const std::string& path) const {
    for (const Node& node : nodes_)
      if (node.exists && node.path == path) return &node;
    return nullptr;
  }
  Node* Find(const std::string& path) {
    return const_cast<Node*>(static_cast<const LeanFileSystem*>(this)->Find(path));
  }

  // A new empty file: a free node, its buffer kept (a node is free only with no File open on it).
  Node& Make(const std::string& path) {
    for (Node& node : nodes_) {
      if (node.exists) continue;
      Claim(node, path);
      return node;
    }
    nodes_.emplace_back();
    Claim(nodes_.back(), path);
    return nodes_.back();
  }
  static void Claim(Node& node, const std::string& path) {
    node.path = path;
    node.bytes.clear();
    node.exists = true;
    node.read_only = false;
  }

  std::deque<Node> nodes_;  // grows without moving a node that a File refers to
};

}  // namespace tolvane
