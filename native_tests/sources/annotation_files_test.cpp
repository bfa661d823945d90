/*
 * Exercises the readers of two tab-separated annotation formats on text built in memory; the file
 * names passed in serve as labels for messages. Successful reads are compared by items, names and
 * terms. For bad input the helpers turn the InputError into its text, so the tests fix the
 * complete wording, including file and line. The last test covers the check that tells the gene
 * format from its header.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/sources/annotation_files.hpp"

namespace vantrel::annotations {
namespace {

using Sources = std::optional<std::vector<std::string>>;

constexpr const char* kHeader =
    "database_id\tdisease_name\tqualifier\thpo_id\treference\tevidence\tonset\tfrequency\t"
    "sex\tmodifier\taspect\tbiocuration\n";

// Fills all twelve columns of the header, with the empty ones kept as bare tabs. Just the disease
// and the term vary, the two values the tests look at.
std::string row(const std::string& disease, const std::string& term) {
  return disease + "\tname\t\t" + term + "\tref\tTAS\t\t\t\t\tP\tHPO:x\n";
}

const std::string kFile = std::string(kHeader) + row("OMIM:1", "HP:1") + row("ORPHA:2", "HP:2") +
                          row("DECIPHER:3", "HP:3") + row("OMIM:4", "HP:4");

std::vector<std::string> items(const Sources& sources) {
  HpoaOptions options;
  options.sources = sources;
  return read_hpoa(kFile, "p.hpoa", options).items();
}

std::string failure(const std::string& text, const Sources& sources = std::nullopt) {
  HpoaOptions options;
  options.sources = sources;
  try {
    read_hpoa(text, "p.hpoa", options);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(HpoaSources, ChosenWithoutRegardToCase) {
  using Items = std::vector<std::string>;
  // Without a choice all rows are kept, in file order.
  EXPECT_EQ(items(std::nullopt), (Items{"OMIM:1", "ORPHA:2", "DECIPHER:3", "OMIM:4"}));
  EXPECT_EQ(items(Sources{{"omim"}}), (Items{"OMIM:1", "OMIM:4"}));
  // The result follows the file's order and not that of the request: "Orpha" is asked for first,
  // yet OMIM:1 leads.
  EXPECT_EQ(items(Sources{{"Orpha", "OMIM"}}), (Items{"OMIM:1", "ORPHA:2", "OMIM:4"}));
}

TEST(HpoaSources, AChoiceThatMatchesNoRowListsTheFilesSources) {
  // The sources are listed once each in alphabetical order, although the file begins with OMIM and
  // has it twice.
  const std::string listed = "; the file has rows from DECIPHER, OMIM, ORPHA";
  EXPECT_EQ(failure(kFile, Sources{{"OMIN"}}), "p.hpoa: no rows from the source 'OMIN'" + listed);
  // "omim" does match rows, but one matching source is not enough: each requested source without
  // rows is reported, sorted, so GARD precedes MONDO.
  EXPECT_EQ(failure(kFile, Sources{{"omim", "MONDO", "GARD"}}),
            "p.hpoa: no rows from the sources 'GARD', 'MONDO'" + listed);
  // The vector is spelled out so that the optional holds an empty list, which is an error, unlike
  // an optional without a value.
  EXPECT_EQ(failure(kFile, Sources{std::vector<std::string>{}}),
            "p.hpoa: sources names no source" + listed);
  EXPECT_EQ(failure(kHeader, Sources{{"OMIM"}}),
            "p.hpoa: no rows from the source 'OMIM'; the file has no rows");
}

TEST(HpoaRows, ADatabaseIdWithoutSourcePrefixNamesTheLine) {
  const std::string expected =
      " has no source prefix (expected SOURCE:ID, such as OMIM:600171)";
  EXPECT_EQ(failure(std::string(kHeader) + row("OMIM:1", "HP:1") + row("OMIM_600171", "HP:2")),
            "p.hpoa, line 3: database_id 'OMIM_600171'" + expected);
  // A colon alone does not make a prefix; something must stand before it. The malformed id is
  // reported even though a source filter is set, rather than a failure to match OMIM.
  EXPECT_EQ(failure(std::string(kHeader) + row(":600171", "HP:2"), Sources{{"OMIM"}}),
            "p.hpoa, line 2: database_id ':600171'" + expected);
  // A huge field is quoted in part.
  const std::string message = failure(row(std::string(100'000, 'x'), "HP:2"));
  // The id has 100,000 characters, so a bound of 300 on the whole message shows that the quote was
  // cut.
  EXPECT_LT(message.size(), 300u) << message.size();
  EXPECT_NE(message.find("xxx...'"), std::string::npos);
}

constexpr const char* kGenesHeader =
    "ncbi_gene_id\tgene_symbol\thpo_id\thpo_name\tfrequency\tdisease_id\n";

std::string genes_failure(const std::string& text) {
  try {
    read_genes_to_phenotype(text, "g.txt", {});
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(GenesToPhenotype, KeyedByPrefixedIdOrSymbolWithTheSymbolAsName) {
  const std::string text = std::string(kGenesHeader) +
                           "2260\tFGFR1\tHP:1\tOne\t-\tOMIM:1\n"
                           "# a comment\n\n"
                           "10\tNAT2\tHP:2\tTwo\t1/2\tOMIM:2\n"
                           "2260\tFGFR1\tHP:1\tOne\t-\tOMIM:3\n"
                           "NCBIGene:7\tX7\tHP:3\tThree\t-\tOMIM:4\n";
  const ItemTerms by_id = read_genes_to_phenotype(text, "g.txt", {});
  // Bare numbers gain the NCBIGene prefix and an id that already has it stays as it is. Items
  // appear in order of first sight; comment and blank lines are passed over.
  EXPECT_EQ(by_id.items(),
            (std::vector<std::string>{"NCBIGene:2260", "NCBIGene:10", "NCBIGene:7"}));
  EXPECT_EQ(by_id.names(), (std::vector<std::string>{"FGFR1", "NAT2", "X7"}));
  // Gene 2260 has two rows with the same term for different diseases; both entries are kept, so
  // the reader does not remove repeats.
  EXPECT_EQ(by_id.terms()[0], (std::vector<std::string>{"HP:1", "HP:1"}));
  const ItemTerms by_symbol = read_genes_to_phenotype(text, "g.txt", {.key_is_symbol = true});
  EXPECT_EQ(by_symbol.items(), (std::vector<std::string>{"FGFR1", "NAT2", "X7"}));
}

TEST(GenesToPhenotype, TheOlderFormatHeaderPlacesItsColumns) {
  // Here the term id is in the fourth column, after the term's name, so a reader with fixed
  // positions would take "Seizure" as the id.
  const ItemTerms genes = read_genes_to_phenotype(
      "#Format: entrez-gene-id\tentrez-gene-symbol\tHPO-Term-Name\tHPO-Term-ID\n"
      "8192\tCLPP\tSeizure\tHP:0001250\n",
      "old.txt", {});
  EXPECT_EQ(genes.items(), (std::vector<std::string>{"NCBIGene:8192"}));
  EXPECT_EQ(genes.terms()[0], (std::vector<std::string>{"HP:0001250"}));
}

TEST(GenesToPhenotype, BadLinesNameFileAndLine) {
  const std::string header = kGenesHeader;
  EXPECT_EQ(genes_failure("10\tNAT2\tHP:1\n"),
            "g.txt, line 1: expected the header line of genes_to_phenotype.txt (ncbi_gene_id, "
            "gene_symbol, hpo_id, ...) before the rows");
  // The first column name is enough to take the line as a header; the absent columns are then
  // reported together.
  EXPECT_EQ(genes_failure("ncbi_gene_id\tsymbol\tterm\n"),
            "g.txt, line 1: header lacks gene_symbol, hpo_id");
  EXPECT_EQ(genes_failure(header + "10\tNAT2\n"),
            "g.txt, line 2: expected at least 3 tab-separated fields, found 2");
  EXPECT_EQ(genes_failure(header + "10\tNAT2\tHP:1\n\tNAT2\tHP:1\n"),
            "g.txt, line 3: empty ncbi_gene_id");
  EXPECT_EQ(genes_failure(header + "10\t\tHP:1\n"), "g.txt, line 2: empty gene_symbol");
  EXPECT_EQ(genes_failure(header + "10\tNAT2\t\n"), "g.txt, line 2: empty hpo_id");
}

TEST(GenesToPhenotype, TheHeaderTellsTheKind) {
  EXPECT_TRUE(starts_as_genes_to_phenotype(kGenesHeader));
  // The opening of the header is enough; neither the remaining columns nor a line end is needed.
  EXPECT_TRUE(starts_as_genes_to_phenotype("#Format: entrez-gene-id\tentrez-gene-symbol"));
  // The column name alone, a comma in place of the tab, or a "# " in front does not qualify.
  for (const char* head : {"", "ncbi_gene_id", "ncbi_gene_id,gene_symbol", "set1,HP:1\n",
                           "database_id\tdisease_name\n", "# ncbi_gene_id\tx"})
    EXPECT_FALSE(starts_as_genes_to_phenotype(head)) << head;
}

}  // namespace
}  // namespace vantrel::annotations
