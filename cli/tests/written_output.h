// What the output formats' tests share: codes from their text, and what a
// writer puts through an OutputBuffer, read back from a temporary file.
#ifndef TESSARY_CLI_TESTS_WRITTEN_OUTPUT_H_
#define TESSARY_CLI_TESTS_WRITTEN_OUTPUT_H_

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cover_formats.h"
#include "output_target.h"
#include "tessary/cell_code.h"
#include "tessary/feature_cover.h"

namespace tessary {

inline std::vector<CellCode> Codes(const std::vector<std::string>& texts) {
  std::vector<CellCode> codes;
  for (const std::string& text : texts) codes.push_back(*CellCode::FromString(text));
  return codes;
}

// What write(out) puts into `out`, a buffer on a temporary file.
template <typename Write>
std::string WrittenThrough(Write write) {
  std::FILE* file = std::tmpfile();
  {
    OutputBuffer out(fileno(file), "test");
    write(out);
    out.Flush();
  }
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// What a writer of `format` writes for the codes, given in two batches.
inline std::string WrittenByFormat(CoverFormat format, int nquits, std::span<const CellCode> codes,
                                   bool complete, const SvgScene& scene) {
  return WrittenThrough([&](OutputBuffer& out) {
    const auto writer = MakeFormatWriter(format, nquits, out, scene);
    const std::size_t half = codes.size() / 2;
    writer->Put(codes.first(half));
    writer->Put(codes.subspan(half));
    writer->Finish(complete);
  });
}

// Codes of one feature and one flag, as a writer of feature covers receives them.
struct Batch {
  uint32_t feature;
  CellFlag flag;
  std::vector<std::string> codes;
};

// What the writer that make_writer(out) makes writes for the batches, each
// feature finished after its last batch.
template <typename MakeWriter>
std::string WrittenByFeatureWriter(MakeWriter make_writer, const std::vector<Batch>& batches,
                                   bool complete) {
  return WrittenThrough([&](OutputBuffer& out) {
    const std::unique_ptr<FeatureCoverSink> writer = make_writer(out);
    for (std::size_t k = 0; k < batches.size(); ++k) {
      writer->Put(batches[k].feature, batches[k].flag, Codes(batches[k].codes));
      if (k + 1 == batches.size() || batches[k + 1].feature != batches[k].feature) {
        writer->FinishFeature(batches[k].feature);
      }
    }
    writer->Finish(complete);
  });
}

}  // namespace tessary

#endif  // TESSARY_CLI_TESTS_WRITTEN_OUTPUT_H_
