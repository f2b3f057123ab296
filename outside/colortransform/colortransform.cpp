// Colour-transform library: builds the colour transforms the rendering
// plug-in's colour module uses, and the density curves of the halftone
// screens. A transform is an ICC device link (RGB in, CMYK out) made with
// LittleCMS: the RGB input is taken as sRGB, brightness and contrast are
// applied through an abstract profile, the colour mode's rendering intent
// is applied (see ColorTransformParams), the colour matching the job asks
// for (its command data, or the darker matching) sets the colours' chroma
// and tone curve, and the separation to CMYK is
// computed in code (separation.h): each colour as the Linux peer prints it,
// neutral colours on black alone unless the job asks for a colour matching
// of its own or the photo rendering of pictures, and an ink limit (lower
// for the heavy media type). The serialised form is the profile itself,
// whose header carries its size, with the colour module's grid of its inks
// in a private tag (ink_grid.h). Each transform is kept in the cache file
// the caller names (link_cache.h).
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lcms2.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "outside/colortransform/ink_grid.h"
#include "outside/colortransform/link_cache.h"
#include "outside/colortransform/separation.h"
#include "platform/system/module.h"

namespace {

// The record the caller fills for each transform (little-endian).
struct ColorTransformParams {
  DWORD colorMatching;   // 0: the darker matching (deeper tones), 1: the matching of the command data or the standard one
  DWORD mediaFlag;       // 1 for the heavy media type (a lower ink limit)
  DWORD resolutionX;
  DWORD resolutionY;
  DWORD one;
  DWORD kind;            // 0 images, 1 graphics (the same transform here)
  BYTE commandData[228];
  DWORD three;
  DWORD blackHandling;   // 1: neutral colours with black ink only (0 leaves it to the matching)
  DWORD colorMode;       // the colour mode's rendering: kColorModePhoto, kColorModePresentation, 0 the others
  DWORD renderFlag;
  DWORD modeFlag;
};
static_assert(sizeof(ColorTransformParams) == 272);
static_assert(offsetof(ColorTransformParams, three) == 252 && offsetof(ColorTransformParams, blackHandling) == 256);
static_assert(offsetof(ColorTransformParams, modeFlag) == 268);

struct ColorAdjustParams {
  LONG brightness;
  LONG contrast;
  LONG spare[2];
};
static_assert(sizeof(ColorAdjustParams) == 16);

struct GammaParams {
  WORD resolutionX;
  WORD resolutionY;
  BYTE mediaFlag;
  BYTE pad[3];
  DWORD one;
  DWORD zero;
  DWORD one2;
  BYTE spare[48];
  DWORD modeFlag;
};
static_assert(sizeof(GammaParams) == 72 && offsetof(GammaParams, modeFlag) == 68);

constexpr int kGridPoints = 33;

// The colour modes with a rendering of their own. Photo is the perceptual
// rendering of pictures: their greys print with all four inks, as the peer
// prints them, for smooth tones (black itself stays on black alone, so black
// text stays crisp). Presentation is the saturation rendering:
// colours are pushed out towards the edge of the printer's gamut (their
// chroma raised, lightness and hue kept) so that charts and slides print
// vivid; greys stay grey. Every other value is the default rendering.
constexpr DWORD kColorModePhoto = 1;
constexpr DWORD kColorModePresentation = 2;
constexpr double kPresentationChroma = 1.35;

// The colour matching of the job: the chroma of its colours relative to the
// standard matching's and the exponent of its tone curve (each of red,
// green and blue v printed as v ** exponent). The command data of a
// colour-matching mode or setting is 'M', its version 1, the chroma in
// percent and the exponent in hundredths (the package's ZWCCM050.BIN and
// ZDHKCCM.INI hold such commands); command data of another form keeps the
// standard colours. The darker matching deepens the tones by a further
// exponent.
constexpr BYTE kMatchingCommand = 'M';
constexpr BYTE kMatchingVersion = 1;
constexpr double kDarkerExponent = 1.25;

struct Matching {
  double chroma = 1.0;
  double exponent = 1.0;
};

Matching MatchingOf(const ColorTransformParams& p) {
  Matching m;
  const BYTE* c = p.commandData;
  if (c[0] == kMatchingCommand && c[1] == kMatchingVersion && c[2] != 0 && c[3] != 0) {
    m.chroma = c[2] / 100.0;
    m.exponent = c[3] / 100.0;
  }
  if (p.colorMatching == 0) m.exponent *= kDarkerExponent;
  if (p.colorMode == kColorModePresentation) m.chroma *= kPresentationChroma;
  return m;
}

// How neutral colours print: with black ink alone, as text and lines must
// on a colour laser printer to keep colour fringes away, unless the job
// asks for a colour matching of its own (the darker matching, or a
// colour-matching mode or setting with its command data) or for the photo
// rendering, where the black handling of the record decides: the peer's
// four inks then, for the photo rendering with black itself kept on black.
outside::Neutrals NeutralsOf(const ColorTransformParams& p) {
  if (p.blackHandling == 1) return outside::Neutrals::BlackAlone;
  if (p.colorMode == kColorModePhoto) return outside::Neutrals::PeerInksBlackAlone;
  bool commandData = false;
  for (BYTE b : p.commandData) commandData = commandData || b != 0;
  return p.colorMatching == 1 && !commandData ? outside::Neutrals::BlackAlone : outside::Neutrals::PeerInks;
}

struct Separation {
  cmsHTRANSFORM adjust = nullptr;  // sRGB -> adjusted sRGB, or null
  cmsHTRANSFORM toLab = nullptr;   // sRGB -> Lab and back, for the saturation rendering, or null
  cmsHTRANSFORM fromLab = nullptr;
  outside::Neutrals neutrals = outside::Neutrals::BlackAlone;
  double inkLimit = 3.0;
  Matching matching;
};

// Scales the chroma of an sRGB colour (16-bit) by the matching's, keeping
// its lightness and hue; what leaves the sRGB gamut is clipped to its edge.
void Saturate(const Separation& sep, cmsUInt16Number rgb[3]) {
  cmsCIELab lab;
  cmsDoTransform(sep.toLab, rgb, &lab, 1);
  lab.a *= sep.matching.chroma;
  lab.b *= sep.matching.chroma;
  cmsDoTransform(sep.fromLab, &lab, rgb, 1);
}

// The matching's tone curve, the same on the three channels, so that greys
// stay grey.
void ApplyToneCurve(const Separation& sep, cmsUInt16Number rgb[3]) {
  for (int i = 0; i < 3; ++i) rgb[i] = cmsUInt16Number(lround(65535.0 * pow(rgb[i] / 65535.0, sep.matching.exponent)));
}

// RGB (16-bit) to CMYK (16-bit) for the device link's grid.
cmsInt32Number Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const Separation* sep = static_cast<const Separation*>(cargo);
  cmsUInt16Number rgb[3] = {in[0], in[1], in[2]};
  if (sep->adjust) cmsDoTransform(sep->adjust, in, rgb, 1);
  if (sep->matching.exponent != 1.0) ApplyToneCurve(*sep, rgb);
  if (sep->toLab && !(rgb[0] == rgb[1] && rgb[1] == rgb[2])) Saturate(*sep, rgb);
  double cmyk[4];
  outside::SeparateRgb(rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0, sep->neutrals, sep->inkLimit,
                       cmyk);
  for (int i = 0; i < 4; ++i) out[i] = cmsUInt16Number(lround(cmyk[i] * 65535.0));
  return TRUE;
}

// A transform shares the device link it was made from with the links kept
// (and with the other transforms of the same parameters): nothing changes
// a link once it is built.
using Link = std::shared_ptr<const std::vector<BYTE>>;
struct Transform {
  Link profile;
};

// The profile's serialised bytes; empty on failure.
std::vector<BYTE> SaveProfile(cmsHPROFILE profile) {
  std::vector<BYTE> bytes;
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return bytes;
  try {
    bytes.resize(size);
  } catch (...) {
    return {};
  }
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size) || size != bytes.size()) bytes.clear();
  return bytes;
}

// The device link for one set of parameters, serialised; empty on failure.
std::vector<BYTE> BuildDeviceLink(const ColorTransformParams& p, const ColorAdjustParams& a) {
  std::vector<BYTE> result;
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  if (!ctx) return result;
  Separation sep;
  sep.neutrals = NeutralsOf(p);
  sep.inkLimit = p.mediaFlag == 1 ? 2.8 : 3.0;
  sep.matching = MatchingOf(p);
  double bright = a.brightness / 2.0;
  bright = bright < -50 ? -50 : (bright > 50 ? 50 : bright);
  double contrast = 1.0 + a.contrast / 100.0;
  contrast = contrast < 0.2 ? 0.2 : (contrast > 3.0 ? 3.0 : contrast);
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(ctx);
  cmsHPROFILE abstract = nullptr;
  if (srgb && (a.brightness != 0 || a.contrast != 0)) {
    abstract = cmsCreateBCHSWabstractProfileTHR(ctx, 17, bright, contrast, 0.0, 0.0, 6504, 6504);
    if (abstract) {
      cmsHPROFILE chain[3] = {srgb, abstract, srgb};
      sep.adjust = cmsCreateMultiprofileTransformTHR(ctx, chain, 3, TYPE_RGB_16, TYPE_RGB_16, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_NOCACHE);
    }
  }
  bool adjustOk = !abstract || sep.adjust;
  const bool saturation = p.colorMode == kColorModePresentation;
  const bool chroma = sep.matching.chroma != 1.0;
  cmsHPROFILE lab = chroma && srgb ? cmsCreateLab4ProfileTHR(ctx, nullptr) : nullptr;
  if (lab) {
    sep.toLab = cmsCreateTransformTHR(ctx, srgb, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                      cmsFLAGS_NOCACHE);
    sep.fromLab = cmsCreateTransformTHR(ctx, lab, TYPE_Lab_DBL, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOCACHE);
  }
  const bool saturationOk = !chroma || (sep.toLab && sep.fromLab);
  cmsHPROFILE link = adjustOk && saturationOk ? cmsCreateProfilePlaceholder(ctx) : nullptr;
  if (link) {
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigCmykData);
    cmsSetHeaderRenderingIntent(link, saturation ? INTENT_SATURATION : INTENT_PERCEPTUAL);
    cmsPipeline* pipe = cmsPipelineAlloc(ctx, 3, 4);
    cmsStage* clut = cmsStageAllocCLut16bit(ctx, kGridPoints, 3, 4, nullptr);
    bool ok = pipe && clut && cmsStageSampleCLut16bit(clut, Sample, &sep, 0);
    if (ok) {
      ok = cmsPipelineInsertStage(pipe, cmsAT_BEGIN, clut);
      if (ok) clut = nullptr;  // owned by the pipeline now
    }
    // The stored form (A curves, grid, B curves) wants curves around the
    // grid: identity ones.
    for (int side = 0; ok && side < 2; ++side) {
      cmsStage* curves = cmsStageAllocToneCurves(ctx, side == 0 ? 3 : 4, nullptr);
      ok = curves && cmsPipelineInsertStage(pipe, side == 0 ? cmsAT_BEGIN : cmsAT_END, curves);
      if (!ok && curves) cmsStageFree(curves);
    }
    ok = ok && cmsWriteTag(link, cmsSigAToB0Tag, pipe);
    if (ok) result = SaveProfile(link);
    // The colour module's grid of the link, sampled from the bytes it would
    // sample, carried in the profile's ink-grid tag (ink_grid.h).
    if (!result.empty()) {
      try {
        std::vector<BYTE> levels(outside::kInkGridBytes), tag(outside::kInkGridTagBytes);
        if (outside::SampleInkGrid(result.data(), cmsUInt32Number(result.size()), levels.data())) {
          outside::WriteInkGridTag(levels.data(), tag.data());
          const cmsTagSignature signature = cmsTagSignature(outside::kInkGridTagSignature);
          if (cmsWriteRawTag(link, signature, tag.data(), cmsUInt32Number(tag.size()))) {
            std::vector<BYTE> tagged = SaveProfile(link);
            if (!tagged.empty()) result = std::move(tagged);
          }
        }
      } catch (...) {
        // Without the tag: the colour module samples the link itself.
      }
    }
    if (clut) cmsStageFree(clut);
    if (pipe) cmsPipelineFree(pipe);
    cmsCloseProfile(link);
  }
  if (sep.adjust) cmsDeleteTransform(sep.adjust);
  if (sep.toLab) cmsDeleteTransform(sep.toLab);
  if (sep.fromLab) cmsDeleteTransform(sep.fromLab);
  if (lab) cmsCloseProfile(lab);
  if (abstract) cmsCloseProfile(abstract);
  if (srgb) cmsCloseProfile(srgb);
  cmsDeleteContext(ctx);
  return result;
}

// What a device link depends on: the neutrals' rule, the ink limit, the
// saturation rendering, the colour matching and the brightness and
// contrast knobs.
struct LinkKey {
  outside::Neutrals neutrals;
  bool heavyMedia;
  bool saturation;
  double chroma;
  double exponent;
  LONG brightness;
  LONG contrast;
  bool operator==(const LinkKey&) const = default;
};

LinkKey KeyOf(const ColorTransformParams& p, const ColorAdjustParams& a) {
  const Matching m = MatchingOf(p);
  return LinkKey{NeutralsOf(p), p.mediaFlag == 1, p.colorMode == kColorModePresentation, m.chroma, m.exponent,
                 a.brightness, a.contrast};
}

// Device links built in this process, by what they depend on: a job asks
// for the transform of images and of graphics with the same parameters, and
// each job of the process for the same ones again, and sampling the grid
// costs far more than a copy. The same parameters give the same bytes again
// (the profile's creation time included), so the colour module's tables,
// kept by those bytes, are found again too. A handful are kept; the oldest
// goes first. An object of the module, not a pointer to one: the module is
// unloaded at the end of a job, and the links go with it.
struct BuiltLink {
  LinkKey key;
  Link profile;
};
std::mutex g_linksMutex;
std::vector<BuiltLink>& BuiltLinks() {
  static std::vector<BuiltLink> links;
  return links;
}
constexpr size_t kBuiltLinksKept = 8;

// The identity of the code that builds the links: a digest of this
// library's file and of LittleCMS's, taken once. 0 when either cannot be
// read: then no cache file is read or written.
uint64_t CodeIdentity() {
  static const uint64_t identity = [] {
    uint64_t h = 0;
    const void* code[] = {reinterpret_cast<const void*>(&KeyOf), reinterpret_cast<const void*>(&cmsCreateContext)};
    for (const void* address : code) {
      Dl_info info{};
      if (!dladdr(address, &info) || !info.dli_fname) return uint64_t(0);
      FILE* file = fopen(info.dli_fname, "rb");
      if (!file) return uint64_t(0);
      std::vector<BYTE> bytes;
      BYTE chunk[1 << 16];
      size_t got;
      while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
      const bool read = !ferror(file);
      fclose(file);
      if (!read || bytes.empty()) return uint64_t(0);
      h = outside::HashBytes(bytes.data(), bytes.size(), h);
    }
    return h ? h : 1;
  }();
  return identity;
}

// The device link for the parameters: the one built or read before in this
// process, else the one the cache file holds for exactly these inputs (the
// whole records, the call's constants and the code's identity), else built
// now and stored in the cache file. Null on failure (nothing kept then).
Link DeviceLinkFor(const ColorTransformParams& p, const ColorAdjustParams& a, DWORD three, DWORD one,
                   const char* cacheFile) {
  const LinkKey key = KeyOf(p, a);
  try {
    std::lock_guard<std::mutex> guard(g_linksMutex);
    for (const BuiltLink& link : BuiltLinks())
      if (link.key == key) return link.profile;
  } catch (...) {
    return nullptr;
  }
  outside::LinkCacheKey fileKey;
  memcpy(fileKey.params, &p, sizeof p);
  memcpy(fileKey.adjust, &a, sizeof a);
  fileKey.three = three;
  fileKey.one = one;
  fileKey.lcmsVersion = uint32_t(cmsGetEncodedCMMversion());
  fileKey.code = cacheFile && cacheFile[0] ? CodeIdentity() : 0;
  Link profile;
  try {
    std::vector<BYTE> link;
    if (!fileKey.code || !outside::ReadLinkCache(cacheFile, fileKey, link)) {
      link = BuildDeviceLink(p, a);
      if (link.empty()) return nullptr;
      if (fileKey.code) outside::WriteLinkCache(cacheFile, fileKey, link.data(), link.size());
    }
    profile = std::make_shared<const std::vector<BYTE>>(std::move(link));
  } catch (...) {
    return nullptr;
  }
  try {
    std::lock_guard<std::mutex> guard(g_linksMutex);
    std::vector<BuiltLink>& links = BuiltLinks();
    bool kept = false;
    for (const BuiltLink& link : links) kept = kept || link.key == key;  // another thread's meanwhile
    if (!kept) {
      if (links.size() >= kBuiltLinksKept) links.erase(links.begin());
      links.push_back(BuiltLink{key, profile});
    }
  } catch (...) {
    // Not kept: the next transform of these parameters is built again.
  }
  return profile;
}

}  // namespace

// CreateColorTransformCCMCache(parameters, adjustments, 3, 1, cache file):
// a transform, or null for missing records or a transform that could not be
// built. The transforms are kept in memory for the process and in the
// cache file (null or empty: none) for later processes (see DeviceLinkFor);
// a cache file that cannot be read, is damaged or was made from other
// inputs is built again, and one that cannot be written is left as it is.
DRIVER_EXPORT HANDLE WINAPI CreateColorTransformCCMCache(const void* params, const void* adjust, DWORD three,
                                                         DWORD one, const char* cacheFile) {
  if (!params || !adjust) return nullptr;
  ColorTransformParams p;
  ColorAdjustParams a;
  memcpy(&p, params, sizeof p);
  memcpy(&a, adjust, sizeof a);
  Transform* t = new (std::nothrow) Transform;
  if (!t) return nullptr;
  t->profile = DeviceLinkFor(p, a, three, one, cacheFile);
  if (!t->profile) {
    delete t;
    return nullptr;
  }
  return t;
}

// CopyColorTransformHToM(transform, buffer or null, in/out size): the size of
// the serialised transform. With a buffer of at least that size (the size
// given in *size) the transform is copied into it; a smaller one gets
// nothing and the result 0. *size receives the size in every case.
DRIVER_EXPORT DWORD WINAPI CopyColorTransformHToM(HANDLE transform, void* buffer, DWORD* size) {
  Transform* t = static_cast<Transform*>(transform);
  if (!t) return 0;
  DWORD need = DWORD(t->profile->size());
  DWORD room = size ? *size : 0;
  if (size) *size = need;
  if (!buffer) return need;
  if (room < need) return 0;
  memcpy(buffer, t->profile->data(), need);
  return need;
}

DRIVER_EXPORT BOOL WINAPI DeleteColorTransform(HANDLE transform) {
  if (!transform) return FALSE;
  delete static_cast<Transform*>(transform);
  return TRUE;
}

// DCS_GetGammaResource2(parameters, sensor reading or null, 1024-byte table):
// four density curves (cyan, magenta, yellow, black; 256 bytes each, rising
// from 0 to 255). A power curve lightens the heavy media, where toner
// spreads; every resolution has the same curve (a doubled line's rows are
// half a line high each, so a tint covers as much of the paper as at 600 x
// 600 when its planes carry the same share of ink); a reading holds in its first four
// bytes the measured density (1-255) of each plane's half-tone patch, 0 when
// the plane was not measured, and bends that plane's curve so that the patch
// would measure half density.
DRIVER_EXPORT BOOL WINAPI DCS_GetGammaResource2(const void* params, const BYTE* reading, BYTE* table) {
  if (!params || !table) return FALSE;
  GammaParams g;
  memcpy(&g, params, sizeof g);
  double base = 1.0;
  if (g.mediaFlag == 1) base *= 1.1;
  for (int plane = 0; plane < 4; ++plane) {
    double gamma = base;
    if (reading && reading[plane] != 0) {
      double measured = reading[plane] / 255.0;
      double factor = log(128.0 / 255.0) / log(measured < 0.999 ? measured : 0.999);
      gamma *= factor < 0.5 ? 0.5 : (factor > 2.0 ? 2.0 : factor);
    }
    for (int k = 0; k < 256; ++k) table[plane * 256 + k] = BYTE(lround(255.0 * pow(k / 255.0, gamma)));
  }
  return TRUE;
}

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
