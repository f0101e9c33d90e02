// The sample drawing with damaged bytes in every section, and cut short at
// every section boundary: each variant is read or refused with one of the
// reader's result codes; one that was read is drawn, saved, and the saved
// file reads again. Run under the sanitizers, any read past a buffer fails.
#include <cstdio>
#include <string>
#include <vector>

#include "damaged_drawings.h"
#include "robustness_util.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

using robust::Variant;

// Runs every variant and reports each one that breaks a rule, by name.
void checkAll(const std::vector<Variant>& variants, int* readCount = nullptr) {
  robust::Bench bench;
  int read = 0;
  for (const Variant& v : variants) {
    robust::Outcome o = bench.run(v.bytes);
    EXPECT_TRUE(robust::knownResult(o.read)) << v.what << ": result " << o.read;
    if (o.read != 0) continue;
    ++read;
    EXPECT_TRUE(o.saved == 0 || o.saved == 99) << v.what << ": save gave " << o.saved;
    if (o.saved == 0) {
      EXPECT_EQ(o.reread, 0) << v.what << ": the saved file does not read";
    }
  }
  if (readCount) *readCount = read;
}

TEST(JwcMutation, DamagedBytesInEverySection) {
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  const std::vector<uint8_t> good = jwcfix::build(d);
  for (const robust::Section& s : robust::sectionsOf(d, good)) {
    ASSERT_LT(s.begin, s.end) << s.name;
    ASSERT_LE(s.end, good.size()) << s.name;
  }
  std::vector<Variant> variants = robust::damagedByteVariants();
  int read = 0;
  checkAll(variants, &read);
  // Most single bytes leave a readable drawing: the variants reach past the reader.
  EXPECT_GT(read, int(variants.size()) / 2);
}

TEST(JwcMutation, HugeNumbersInTheHeaderLines) { checkAll(robust::hugeNumberVariants()); }

TEST(JwcMutation, CutShortAtEverySection) { checkAll(robust::cutShortVariants()); }

}  // namespace
