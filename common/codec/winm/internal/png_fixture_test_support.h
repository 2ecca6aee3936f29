// Our own PNG writer for tests: every colour type at every bit depth the
// format allows, plain or Adam7-interlaced, with or without a transparency
// chunk, and the expected pixels of each, worked out apart from libpng.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

enum ColourType { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

inline int SamplesPerPixel(int colour_type) {
  switch (colour_type) {
    case kRgb: return 3;
    case kGrayAlpha: return 2;
    case kRgba: return 4;
    default: return 1;
  }
}

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// An image as its raw samples (at the image's bit depth), row-major, each
// pixel SamplesPerPixel values.
struct Picture {
  int width = 0;
  int height = 0;
  int colour_type = kRgba;
  int depth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;
  std::vector<Rgba> palette;       // colour type 3
  std::vector<uint8_t> palette_alpha;  // tRNS of a palette image
  bool has_key = false;            // tRNS of gray or RGB images
  uint16_t key[3] = {0, 0, 0};

  uint16_t Sample(int x, int y, int channel) const {
    return samples[(static_cast<size_t>(y) * width + x) * SamplesPerPixel(colour_type) + channel];
  }
};

// A picture whose samples run through every value of the depth in a pattern
// that differs from pixel to pixel and from channel to channel.
inline Picture Pattern(int colour_type, int depth, int width, int height, bool interlaced, bool transparency) {
  Picture p;
  p.width = width;
  p.height = height;
  p.colour_type = colour_type;
  p.depth = depth;
  p.interlaced = interlaced;
  int channels = SamplesPerPixel(colour_type);
  uint32_t limit = 1u << depth;
  int entries = colour_type == kPalette ? std::min<int>(static_cast<int>(limit), 7) : 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint32_t value = (static_cast<uint32_t>(x) * 37u + static_cast<uint32_t>(y) * 101u + c * 53u) * 2654435761u;
        value = (value >> 13) % limit;
        if (colour_type == kPalette) value %= static_cast<uint32_t>(entries);
        p.samples.push_back(static_cast<uint16_t>(value));
      }
    }
  }
  for (int i = 0; i < entries; ++i) {
    p.palette.push_back({static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 30), static_cast<uint8_t>(i * 9 + 3), 255});
  }
  if (transparency && colour_type == kPalette) p.palette_alpha = {0, 128};
  if (transparency && (colour_type == kGray || colour_type == kRgb)) {
    // The key is the colour of the first pixel, so some pixels match it.
    p.has_key = true;
    for (int c = 0; c < channels; ++c) p.key[c] = p.Sample(0, 0, c);
  }
  return p;
}

// What libpng makes of a sample: low depths scaled up, 16 bits cut to 8.
inline uint8_t To8Bits(uint16_t value, int depth) {
  if (depth == 16) return static_cast<uint8_t>(value >> 8);
  return static_cast<uint8_t>(value * 255u / ((1u << depth) - 1u));
}

inline bool HasAlpha(const Picture& p) {
  return p.colour_type == kGrayAlpha || p.colour_type == kRgba || p.has_key || !p.palette_alpha.empty();
}

// The straight (not premultiplied) colour of a pixel.
inline Rgba Expected(const Picture& p, int x, int y) {
  int d = p.depth;
  switch (p.colour_type) {
    case kGray: {
      uint8_t v = To8Bits(p.Sample(x, y, 0), d);
      bool keyed = p.has_key && p.Sample(x, y, 0) == p.key[0];
      return {v, v, v, static_cast<uint8_t>(keyed ? 0 : 255)};
    }
    case kRgb: {
      bool keyed = p.has_key && p.Sample(x, y, 0) == p.key[0] && p.Sample(x, y, 1) == p.key[1] &&
                   p.Sample(x, y, 2) == p.key[2];
      return {To8Bits(p.Sample(x, y, 0), d), To8Bits(p.Sample(x, y, 1), d), To8Bits(p.Sample(x, y, 2), d),
              static_cast<uint8_t>(keyed ? 0 : 255)};
    }
    case kPalette: {
      uint16_t index = p.Sample(x, y, 0);
      Rgba c = p.palette[index];
      if (index < p.palette_alpha.size()) c.a = p.palette_alpha[index];
      return c;
    }
    case kGrayAlpha: {
      uint8_t v = To8Bits(p.Sample(x, y, 0), d);
      return {v, v, v, To8Bits(p.Sample(x, y, 1), d)};
    }
    default:
      return {To8Bits(p.Sample(x, y, 0), d), To8Bits(p.Sample(x, y, 1), d), To8Bits(p.Sample(x, y, 2), d),
              To8Bits(p.Sample(x, y, 3), d)};
  }
}

inline void Put32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

inline void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}

inline std::string Chunk(const std::string& type, const std::string& data) {
  std::string out;
  Put32(&out, static_cast<uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  Put32(&out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

inline std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// The filtered rows (filter type 0) of the pixels x0 + i * dx, y0 + j * dy.
inline void AppendRows(const Picture& p, int x0, int y0, int dx, int dy, std::string* raw) {
  int channels = SamplesPerPixel(p.colour_type);
  for (int y = y0; y < p.height; y += dy) {
    if (x0 >= p.width) return;
    raw->push_back(0);
    uint32_t bits = 0;
    int filled = 0;
    for (int x = x0; x < p.width; x += dx) {
      for (int c = 0; c < channels; ++c) {
        uint16_t v = p.Sample(x, y, c);
        if (p.depth == 16) {
          Put16(raw, v);
        } else if (p.depth == 8) {
          raw->push_back(static_cast<char>(v));
        } else {
          bits = bits << p.depth | v;
          filled += p.depth;
          if (filled == 8) {
            raw->push_back(static_cast<char>(bits));
            bits = 0;
            filled = 0;
          }
        }
      }
    }
    if (filled > 0) raw->push_back(static_cast<char>(bits << (8 - filled)));
  }
}

inline std::string ImageData(const Picture& p) {
  std::string raw;
  if (!p.interlaced) {
    AppendRows(p, 0, 0, 1, 1, &raw);
  } else {
    static const int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& pass : kAdam7) AppendRows(p, pass[0], pass[1], pass[2], pass[3], &raw);
  }
  return Deflate(raw);
}

inline std::string Header(uint32_t width, uint32_t height, int depth, int colour_type, bool interlaced) {
  std::string ihdr;
  Put32(&ihdr, width);
  Put32(&ihdr, height);
  ihdr.push_back(static_cast<char>(depth));
  ihdr.push_back(static_cast<char>(colour_type));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(static_cast<char>(interlaced ? 1 : 0));
  return Chunk("IHDR", ihdr);
}

inline const std::string& Signature() {
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  return kSignature;
}

// The chunks before the image data: IHDR, PLTE and tRNS.
inline std::string Prologue(const Picture& p) {
  std::string out = Signature() + Header(p.width, p.height, p.depth, p.colour_type, p.interlaced);
  if (p.colour_type == kPalette) {
    std::string plte;
    for (const Rgba& c : p.palette) plte += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    out += Chunk("PLTE", plte);
    if (!p.palette_alpha.empty()) out += Chunk("tRNS", std::string(p.palette_alpha.begin(), p.palette_alpha.end()));
  }
  if (p.has_key) {
    std::string trns;
    for (int c = 0; c < SamplesPerPixel(p.colour_type); ++c) Put16(&trns, p.key[c]);
    out += Chunk("tRNS", trns);
  }
  return out;
}

inline std::string Encode(const Picture& p) { return Prologue(p) + Chunk("IDAT", ImageData(p)) + Chunk("IEND", ""); }

// A picture of straight RGBA colours (8 bits, colour type 6).
inline Picture FromRgba(int width, int height, const std::vector<Rgba>& pixels) {
  Picture p;
  p.width = width;
  p.height = height;
  for (const Rgba& c : pixels) p.samples.insert(p.samples.end(), {c.r, c.g, c.b, c.a});
  return p;
}

// One colour everywhere.
inline std::string Solid(int width, int height, Rgba colour) {
  return Encode(FromRgba(width, height, std::vector<Rgba>(static_cast<size_t>(width) * height, colour)));
}

}  // namespace png_fixture
