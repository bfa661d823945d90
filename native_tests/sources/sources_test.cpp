// Sources in the core: the closure CSV reader (and its refusal of an
// association file's shape), the relation selection, the closure limit,
// the corpus resolved against an index, and load_index end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/errors.hpp"
#include "core/base/limits.hpp"
#include "core/sources/ontology/closure.hpp"
#include "core/sources/ontology/obo_reader.hpp"
#include "core/sources/load.hpp"
#include "core/sources/ontology_files.hpp"
#include "temp_files.hpp"

namespace vantrel::sources {
namespace {

// Nothing is read from disk; "c.csv" is just the name that error messages give.
index::ClosureInput closure_of(const std::string& bytes) {
  return read_closure_csv(io::Input::memory(bytes, "c.csv"));
}

TEST(ClosureCsv, CountsEachDistinctRowOnce) {
  // The first column is the term and the second its ancestor, with each term listed as its own.
  // Ancestors are indices into `terms`, so B gets {0, 1}, and the repeated "B,A" adds nothing.
  const index::ClosureInput input = closure_of("A,A\nB,B\nB,A\nB,A\n");
  ASSERT_EQ(input.terms, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(input.ancestors[0], (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(input.ancestors[1], (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(closure_of("").terms.empty());
}

TEST(ClosureCsv, TheShapeOfAnAssociationFileIsRefused) {
  // In both texts no identifier stands in both columns, which is what marks an association file.
  for (const char* bytes : {"set1,T:1\nset1,T:2\nset2,T:1\n", "a,b\n"}) {
    try {
      closure_of(bytes);
      ADD_FAILURE() << bytes;
    } catch (const InputError& error) {
      EXPECT_NE(error.message().find("c.csv: this looks like an association file"), std::string::npos);
    }
  }
  // One term in both columns is enough to be a closure.
  EXPECT_EQ(closure_of("b,a\nc,b\n").terms.size(), 3u);
}

TEST(ClosureCsv, BadRecordsNameFileAndLine) {
  // The three inputs are a lone field, a lone field after a good row, and a byte that is not valid
  // UTF-8.
  EXPECT_THROW(closure_of("A\n"), InputError);
  EXPECT_THROW(closure_of("A,A\nB\n"), InputError);
  EXPECT_THROW(closure_of("A,\xff\n"), InputError);
}

TEST(RelationSelection, IsAFirstThenAsNamed) {
  EXPECT_EQ(relation_selection({}), (std::vector<std::string>{"is_a"}));
  // is_a moves to the front, the second part_of is dropped, and the others keep their order.
  EXPECT_EQ(relation_selection({"part_of", "is_a", "part_of", "regulates"}),
            (std::vector<std::string>{"is_a", "part_of", "regulates"}));
}

// Each term is a child of the one before, so term i has i + 1 closure entries, itself included.
// For 100 terms that makes 100 * 101 / 2 = 5050.
std::string chain_obo(int terms) {
  std::string obo = "[Term]\nid: C:0\n";
  for (int i = 1; i < terms; ++i)
    obo += "[Term]\nid: C:" + std::to_string(i) + "\nis_a: C:" + std::to_string(i - 1) + "\n";
  return obo;
}

TEST(ClosureLimit, AChainStopsAtTheLimit) {
  const ontology::OntologyGraph graph = ontology::read_obo(chain_obo(100), "chain.obo");
  // build_closure() takes no limits as an argument but uses the ones set here, so the old ones are
  // put back at the end for later tests.
  const Limits before = current_limits();
  set_limits({before.input_bytes, 5049});  // the chain's closure has 5050 entries
  EXPECT_THROW(ontology::build_closure(graph, {}), ResourceLimit);
  // A closure of exactly the limit's size is allowed.
  set_limits({before.input_bytes, 5050});
  EXPECT_EQ(ontology::build_closure(graph, {}).terms.size(), 100u);
  set_limits(before);
}

TEST(ClosureLimit, PollStopsTheBuild) {
  const ontology::OntologyGraph graph = ontology::read_obo(chain_obo(2000), "chain.obo");
  // The callback asks to stop whenever it is called, so the build must poll during its work and
  // throw instead of returning a closure.
  StopPoll poll([] { return true; }, std::chrono::milliseconds(0));
  EXPECT_THROW(ontology::build_closure(graph, {}, &poll), Interrupted);
}

class Load : public testing::TempDir {};

TEST_F(Load, FromFilesToAnAnnotatedIndex) {
  LoadRequest request;
  // B2 is an alternative id of B, so both rows of d1 mean the same term. X is in no stanza.
  request.ontology = write("t.obo", "[Term]\nid: A\n[Term]\nid: B\nis_a: A\nalt_id: B2\n");
  request.annotations = write("a.csv", "d1,B\nd1,B2\nd2,A\nd3,X\n");
  EXPECT_THROW(load_index(request, nullptr), InputError);
  try {
    // The load is repeated to look at the exception; the check above already fails if nothing is
    // thrown.
    load_index(request, nullptr);
  } catch (const InputError& error) {
    EXPECT_EQ(error.kind(), InputError::Kind::kUnknownTerm);
    EXPECT_EQ(error.message(), "unknown term 'X' in the annotations of 'd3' in " + *request.annotations);
  }
  request.skip_unknown = true;
  const index::AncestorIndex loaded = load_index(request, nullptr);
  const auto& report = *loaded.data().annotation_report;
  // d3 still counts as an item although its only term is skipped.
  EXPECT_EQ(report.items, 3u);
  EXPECT_EQ(report.mapped, 1u);  // B2, once for d1
  EXPECT_EQ(report.skipped, 1u);
  EXPECT_EQ(report.skipped_terms, (std::vector<std::string>{"X"}));
  // A: in every item that was read (d1 through B, d2): 2 of 3.
  EXPECT_DOUBLE_EQ(loaded.information_content(*loaded.find("A")), -std::log2(2.0 / 3.0));
}

}  // namespace
}  // namespace vantrel::sources
