// Annotation files: GAF (genes to GO terms), HPOA (diseases to HPO terms),
// HPO's genes_to_phenotype.txt (genes to HPO terms) and the set_id,term CSV of the batch run, read line by line from the
// input layer into item -> terms groups with the files' usual filters.
// Content that cannot be read as the format requires is an InputError
// naming the file and the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "core/io/input.hpp"
#include "core/io/line_reader.hpp"
#include "core/base/stop_poll.hpp"

namespace vantrel::annotations {

// Items in the order the file first names them, each with its terms in file
// order (repeats included; the caller's sets drop them) and its name: the
// first non-empty one its rows give, empty when none does.
class ItemTerms {
 public:
  void add(std::string_view item, std::string_view term, std::string_view name = {});
  const std::vector<std::string>& items() const noexcept { return items_; }
  const std::vector<std::vector<std::string>>& terms() const noexcept { return terms_; }
  const std::vector<std::string>& names() const noexcept { return names_; }

 private:
  std::vector<std::string> items_;
  std::vector<std::vector<std::string>> terms_;
  std::vector<std::string> names_;
  absl::flat_hash_map<std::string, std::size_t> position_;
  std::size_t last_ = 0;  // the item added to last
};

struct GafOptions {
  std::optional<std::string> aspect;          // "P", "F" or "C"; none keeps all
  std::vector<std::string> exclude_evidence;  // evidence codes dropped
  bool include_not = false;                   // keep rows qualified NOT
  bool key_is_object_id = false;              // DB Object ID, else Symbol
};

// GAF 1.0/2.x: '!' lines are comments; every other non-empty line needs at
// least 15 fields with a GO ID and the key.
ItemTerms read_gaf(io::LineReader& lines, const GafOptions& options);
// The same over bytes in memory named `name` (tests, fuzzing).
ItemTerms read_gaf(std::string_view text, const std::string& name, const GafOptions& options);

struct HpoaOptions {
  bool exclude_not = true;
  // database_id prefixes kept, in any ASCII case; none keeps every row.
  std::optional<std::vector<std::string>> sources;
};

// phenotype.hpoa: '#' lines are comments; a line starting database_id is the
// column header (its names place the columns; without one the current
// 12-column layout is assumed); every row needs the header's field count
// and a database_id of the form SOURCE:ID. A chosen source that matches no
// row (or an empty choice) is an error listing the sources the file has.
ItemTerms read_hpoa(io::LineReader& lines, const HpoaOptions& options);
ItemTerms read_hpoa(std::string_view text, const std::string& name, const HpoaOptions& options);

struct GenesOptions {
  bool key_is_symbol = false;  // gene_symbol, else NCBIGene:<ncbi_gene_id>
};

// genes_to_phenotype.txt: its first line names the columns (ncbi_gene_id,
// gene_symbol and hpo_id placed by name; the older "#Format: entrez-gene-id
// <tab>entrez-gene-symbol<tab>HPO-Term-ID..." line read alike); other '#'
// lines are comments. Each row is one term of its gene, named by its symbol.
// A gene's rows repeat a term once per disease: the caller's sets drop the
// repeats.
ItemTerms read_genes_to_phenotype(io::LineReader& lines, const GenesOptions& options);
ItemTerms read_genes_to_phenotype(std::string_view text, const std::string& name,
                                  const GenesOptions& options);
// Whether `head`, the first bytes of a file's content, starts with the
// header line of genes_to_phenotype.txt: how a file of that name (whose
// .txt suffix tells nothing) is recognised.
bool starts_as_genes_to_phenotype(std::string_view head);

// set_id,term records (the batch run's CSV, read by its record reader):
// each record one term of its set.
ItemTerms read_associations(io::Input input);

// Which reader a file is read with.
enum class AnnotationKind { kGaf, kHpoa, kAssociations, kGenesToPhenotype };

// Every option of every reader; each reader takes its own.
struct AnnotationOptions {
  GafOptions gaf;
  HpoaOptions hpoa;
  GenesOptions genes;
};

// Opens `path` through the input layer and reads it as `kind`, ticking
// `poll` (may be null).
ItemTerms read_annotation_file(std::string_view path, AnnotationKind kind,
                               const AnnotationOptions& options, StopPoll* poll);

}  // namespace vantrel::annotations
