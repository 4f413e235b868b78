// The unwinder asks for the frame description (FDE) of each code address it steps through.
// The library's own lookup sorts every registered description into a table on first use and
// keeps its lists of them behind a lock: some 10 KB of the static executable, for a program
// that registers one list of descriptions at start-up and throws only to end a run. Here the
// lookup walks that list from its start to its zero terminator, as the library does when it
// has no memory to sort, and takes the first description whose range holds the address. The
// linker takes these definitions in place of the library's; should the library's object ever
// be linked too, the link fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The pointer encodings of the DWARF exception-handling data: a format in the low bits, what it
// is relative to in the next three, and whether it points at the value.
constexpr unsigned kAbsolute = 0x00;
constexpr unsigned kUleb128 = 0x01;
constexpr unsigned kUdata2 = 0x02;
constexpr unsigned kUdata4 = 0x03;
constexpr unsigned kUdata8 = 0x04;
constexpr unsigned kSleb128 = 0x09;
constexpr unsigned kSdata2 = 0x0a;
constexpr unsigned kSdata4 = 0x0b;
constexpr unsigned kSdata8 = 0x0c;
constexpr unsigned kPcRelative = 0x10;
constexpr unsigned kAligned = 0x50;
constexpr unsigned kIndirect = 0x80;
constexpr unsigned kOmit = 0xff;

// What the unwinder wants back with a description: the bases of text- and data-relative
// encodings (none here) and the start of the function.
struct EhBases {
  void* text_base;
  void* data_base;
  void* function;
};

// The start-up code hands each list of descriptions to __register_frame_info with storage of
// the library's own object type, which is larger than this.
struct FrameList {
  const unsigned char* begin;
  FrameList* next;
};

FrameList* registered = nullptr;

template <typename T>
T Load(const unsigned char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Reads one LEB128 number at p into *value and returns what follows it; `sign`: the signed form,
// extended from the sign bit of its last byte.
const unsigned char* ReadLeb128(const unsigned char* p, bool sign, std::uintptr_t* value) {
  std::uintptr_t result = 0;
  unsigned shift = 0;
  unsigned char byte;
  do {
    byte = *p++;
    result |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (sign && shift < 8 * sizeof result && (byte & 0x40)) result |= ~std::uintptr_t{0} << shift;
  *value = result;
  return p;
}

const unsigned char* ReadUleb128(const unsigned char* p, std::uintptr_t* value) {
  return ReadLeb128(p, false, value);
}

const unsigned char* ReadSleb128(const unsigned char* p, std::uintptr_t* value) {
  return ReadLeb128(p, true, value);
}

// Reads one encoded pointer at p into *value and returns what follows it. As the library
// does, a value of zero stays zero whatever it is relative to.
const unsigned char* ReadEncoded(unsigned encoding, const unsigned char* p, std::uintptr_t* value) {
  std::uintptr_t result;
  if (encoding == kAligned) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    p = reinterpret_cast<const unsigned char*>((at + sizeof(void*) - 1) & ~(sizeof(void*) - 1));
    *value = Load<std::uintptr_t>(p);
    return p + sizeof(void*);
  }
  const unsigned char* const start = p;
  switch (encoding & 0x0f) {
    case kAbsolute:
      result = Load<std::uintptr_t>(p);
      p += sizeof(void*);
      break;
    case kUleb128:
      p = ReadUleb128(p, &result);
      break;
    case kSleb128:
      p = ReadSleb128(p, &result);
      break;
    case kUdata2:
      result = Load<std::uint16_t>(p);
      p += 2;
      break;
    case kSdata2:
      result = static_cast<std::uintptr_t>(Load<std::int16_t>(p));
      p += 2;
      break;
    case kUdata4:
      result = Load<std::uint32_t>(p);
      p += 4;
      break;
    case kSdata4:
      result = static_cast<std::uintptr_t>(Load<std::int32_t>(p));
      p += 4;
      break;
    case kUdata8:
    case kSdata8:
      result = static_cast<std::uintptr_t>(Load<std::uint64_t>(p));
      p += 8;
      break;
    default:
      std::abort();
  }
  if (result != 0) {
    // Text- and data-relative values have a base of zero: none was registered.
    if ((encoding & 0x70) == kPcRelative) result += reinterpret_cast<std::uintptr_t>(start);
    if (encoding & kIndirect)
      result = Load<std::uintptr_t>(reinterpret_cast<const unsigned char*>(result));
  }
  *value = result;
  return p;
}

// The size in bytes of a fixed-size encoded value, which tells which bits of a range's start
// hold its address.
std::size_t EncodedSize(unsigned encoding) {
  if (encoding == kAligned) return sizeof(void*);
  switch (encoding & 0x07) {
    case kUdata2:
      return 2;
    case kUdata4:
      return 4;
    case kUdata8:
      return 8;
    default:
      return sizeof(void*);
  }
}

// The encoding of the ranges in the descriptions that share this common entry (CIE): 'R' in its
// augmentation, absolute without one, kOmit for a layout this reader does not know.
unsigned RangeEncoding(const unsigned char* cie) {
  const unsigned version = cie[8];
  const char* augmentation = reinterpret_cast<const char*>(cie + 9);
  const unsigned char* p = cie + 9 + std::strlen(augmentation) + 1;
  if (version >= 4) {
    if (p[0] != sizeof(void*) || p[1] != 0) return kOmit;
    p += 2;
  }
  if (augmentation[0] != 'z') return kAbsolute;
  std::uintptr_t skipped;
  p = ReadUleb128(p, &skipped);  // code alignment
  p = ReadSleb128(p, &skipped);  // data alignment
  if (version == 1) {
    ++p;  // return address column
  } else {
    p = ReadUleb128(p, &skipped);
  }
  p = ReadUleb128(p, &skipped);  // augmentation length
  for (const char* a = augmentation + 1;; ++a) {
    switch (*a) {
      case 'R':
        return *p;
      case 'P':
        // The personality routine: its encoding, then the pointer, not followed.
        p = ReadEncoded(*p & 0x7f, p + 1, &skipped);
        break;
      case 'L':
      case 'B':
        ++p;
        break;
      default:
        return kAbsolute;
    }
  }
}

const unsigned char* FindInList(const unsigned char* entry, std::uintptr_t pc, EhBases* bases) {
  for (;;) {
    const std::uint32_t length = Load<std::uint32_t>(entry);
    if (length == 0) return nullptr;
    const unsigned char* const next = entry + 4 + length;
    const std::int32_t cie_delta = Load<std::int32_t>(entry + 4);
    if (cie_delta != 0) {
      const unsigned encoding = RangeEncoding(entry + 4 - cie_delta);
      if (encoding != kOmit) {
        std::uintptr_t begin;
        std::uintptr_t range;
        std::uintptr_t raw;
        const unsigned char* p = ReadEncoded(encoding, entry + 8, &begin);
        ReadEncoded(encoding & 0x0f, p, &range);
        // The description of a function that the linker dropped starts at zero in the bits
        // its encoding holds.
        ReadEncoded(encoding & 0x0f, entry + 8, &raw);
        const std::size_t size = EncodedSize(encoding);
        const std::uintptr_t mask =
            size < sizeof(void*) ? (std::uintptr_t{1} << (8 * size)) - 1 : ~std::uintptr_t{0};
        if ((raw & mask) != 0 && pc - begin < range) {
          bases->text_base = nullptr;
          bases->data_base = nullptr;
          bases->function = reinterpret_cast<void*>(begin);
          return entry;
        }
      }
    }
    entry = next;
  }
}

}  // namespace

extern "C" {

void __register_frame_info(const void* begin, void* storage) {
  // A list that starts with its terminator describes nothing.
  if (begin == nullptr || Load<std::uint32_t>(static_cast<const unsigned char*>(begin)) == 0)
    return;
  FrameList* list = static_cast<FrameList*>(storage);
  list->begin = static_cast<const unsigned char*>(begin);
  list->next = registered;
  registered = list;
}

void* __deregister_frame_info(const void* begin) {
  for (FrameList** link = &registered; *link != nullptr; link = &(*link)->next) {
    if ((*link)->begin == begin) {
      FrameList* const list = *link;
      *link = list->next;
      return list;
    }
  }
  return nullptr;
}

const void* _Unwind_Find_FDE(void* pc, EhBases* bases) {
  for (const FrameList* list = registered; list != nullptr; list = list->next) {
    if (const unsigned char* fde =
            FindInList(list->begin, reinterpret_cast<std::uintptr_t>(pc), bases)) {
      return fde;
    }
  }
  return nullptr;
}

}  // extern "C"
