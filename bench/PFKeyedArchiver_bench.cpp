// Archiving and unarchiving 1,000 objects of 10 fields, against libplist
// writing and reading the same records as a plain property list (building
// and walking its tree), with the ratio printed.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

// Compares two ways of writing and reading the same list of BenchRecord objects. makeRecords
// builds the input; plainData and readPlain carry it through libplist, while rootOf hands it to
// the keyed archiver, which reaches the fields through encodeWithCoder and the decoding
// constructor. The two plain benchmarks leave their seconds per iteration in a pair of globals,
// and the archiver benchmarks divide those by their own times. The plain benchmarks therefore have
// to be registered, and so run, before the archiver ones.
class BenchRecord : public PFObject {
 public:
  BenchRecord() = default;
  // Keys and kinds have to match encodeWithCoder: rank, seats and enabled are written as values
  // and read back as numbers, while serial, score and weight use the typed calls on both sides. A
  // string, number or blob that yields nothing falls back to empty, 0 or false instead of stopping
  // the decode.
  explicit BenchRecord(PFCoder& coder) {
    name = coder.decodeStringForKey("name").value_or("");
    group = coder.decodeStringForKey("group").value_or("");
    note = coder.decodeStringForKey("note").value_or("");
    rank = coder.decodeNumberForKey("rank").integerValue().value_or(0);
    seats = coder.decodeNumberForKey("seats").integerValue().value_or(0);
    enabled = coder.decodeNumberForKey("enabled").boolValue().value_or(false);
    serial = coder.decodeInt64ForKey("serial");
    score = coder.decodeDoubleForKey("score");
    weight = coder.decodeDoubleForKey("weight");
    blob = coder.decodeDataForKey("blob").value_or(PFData());
  }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    coder.encodeValue(name, "name");
    coder.encodeValue(group, "group");
    coder.encodeValue(note, "note");
    coder.encodeValue(rank, "rank");
    coder.encodeValue(seats, "seats");
    coder.encodeValue(enabled, "enabled");
    coder.encodeInt64(serial, "serial");
    coder.encodeDouble(score, "score");
    coder.encodeDouble(weight, "weight");
    coder.encodeValue(blob, "blob");
  }

  std::string name, group, note;
  std::int64_t rank = 0, seats = 0, serial = 0;
  bool enabled = false;
  double score = 0, weight = 0;
  PFData blob;
};
// BM_KeyedArchiveRead spells this class name as a string in its allowed set, so a rename has to be
// made in both places.
PF_REGISTER_CLASS(BenchRecord, PFObject);

namespace {
constexpr int kRecords = 1000;

// Fields depend only on the index, so every benchmark sees identical data. Record 20, for
// instance, gets "Group 3", row 2, 30 seats, enabled false and score 5.0. Names are all different,
// while groups and notes repeat.
std::vector<std::shared_ptr<BenchRecord>> makeRecords() {
  std::vector<std::shared_ptr<BenchRecord>> records;
  for (int i = 0; i < kRecords; ++i) {
    auto r = std::make_shared<BenchRecord>();
    r->name = "Student " + std::to_string(i);
    r->group = "Group " + std::to_string(i % 17);
    r->note = "Seat by the window, row " + std::to_string(i % 9);
    r->rank = i;
    r->seats = 30 + i % 5;
    r->enabled = i % 2;
    // The LL suffix makes the product 64-bit; the last record's serial, 999000006993, would not
    // fit in 32 bits.
    r->serial = 1000000007LL * i;
    r->score = i * 0.25;
    r->weight = 1.0 / (i + 1);
    // The cast keeps the low eight bits of the index, so record 300 is filled with 44.
    r->blob = PFData(16, static_cast<std::uint8_t>(i));
    records.push_back(std::move(r));
  }
  return records;
}

PFValue rootOf(const std::vector<std::shared_ptr<BenchRecord>>& records) {
  PFValue::Array items;
  for (const auto& r : records) items.emplace_back(r);
  return PFValue(std::move(items));
}

// Each dictionary takes ownership of the nodes set in it, and the array of its dictionaries, so
// the caller frees only the returned root.
plist_t plainTree(const std::vector<std::shared_ptr<BenchRecord>>& records) {
  plist_t array = plist_new_array();
  for (const auto& r : records) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "name", plist_new_string(r->name.c_str()));
    plist_dict_set_item(d, "group", plist_new_string(r->group.c_str()));
    plist_dict_set_item(d, "note", plist_new_string(r->note.c_str()));
    // rank, seats and serial are stored unsigned, which is exact here because makeRecords never
    // produces a negative one.
    plist_dict_set_item(d, "rank", plist_new_uint(r->rank));
    plist_dict_set_item(d, "seats", plist_new_uint(r->seats));
    plist_dict_set_item(d, "enabled", plist_new_bool(r->enabled));
    plist_dict_set_item(d, "serial", plist_new_uint(r->serial));
    plist_dict_set_item(d, "score", plist_new_real(r->score));
    plist_dict_set_item(d, "weight", plist_new_real(r->weight));
    plist_dict_set_item(d, "blob", plist_new_data(reinterpret_cast<const char*>(r->blob.data()), r->blob.size()));
    plist_array_append_item(array, d);
  }
  return array;
}

// Building the tree, encoding it, copying the bytes and freeing both all happen here, so
// BM_PlainPropertyListWrite times them together.
PFData plainData(const std::vector<std::shared_ptr<BenchRecord>>& records) {
  plist_t tree = plainTree(records);
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(tree, &bytes, &length);
  plist_free(tree);
  PFData data(bytes, bytes + length);
  // libplist allocated this buffer for the caller; data already holds its own copy.
  std::free(bytes);
  return data;
}

// The pointer belongs to the tree's node, so the text is copied out before readPlain frees the
// tree. The key must be present and hold a string.
std::string stringField(plist_t d, const char* key) {
  std::uint64_t length = 0;
  const char* p = plist_get_string_ptr(plist_dict_get_item(d, key), &length);
  return std::string(p, length);
}

// Reads the plain list back into records, as the unarchiver does.
std::vector<std::shared_ptr<BenchRecord>> readPlain(const PFData& data) {
  plist_t tree = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &tree);
  std::vector<std::shared_ptr<BenchRecord>> records;
  plist_array_iter iter = nullptr;
  plist_array_new_iter(tree, &iter);
  for (plist_t d = nullptr;;) {
    // Past the last element the call sets d to null, which is what ends the loop.
    plist_array_next_item(tree, iter, &d);
    if (!d) break;
    auto r = std::make_shared<BenchRecord>();
    r->name = stringField(d, "name");
    r->group = stringField(d, "group");
    r->note = stringField(d, "note");
    std::uint64_t u = 0;
    plist_get_uint_val(plist_dict_get_item(d, "rank"), &u);
    r->rank = static_cast<std::int64_t>(u);
    plist_get_uint_val(plist_dict_get_item(d, "seats"), &u);
    r->seats = static_cast<std::int64_t>(u);
    std::uint8_t b = 0;
    plist_get_bool_val(plist_dict_get_item(d, "enabled"), &b);
    r->enabled = b;
    plist_get_uint_val(plist_dict_get_item(d, "serial"), &u);
    r->serial = static_cast<std::int64_t>(u);
    plist_get_real_val(plist_dict_get_item(d, "score"), &r->score);
    plist_get_real_val(plist_dict_get_item(d, "weight"), &r->weight);
    std::uint64_t length = 0;
    // Like the string pointers, this one is borrowed from the tree; assign copies the bytes while
    // the tree is still alive.
    const char* p = plist_get_data_ptr(plist_dict_get_item(d, "blob"), &length);
    r->blob.assign(p, p + length);
    records.push_back(std::move(r));
  }
  // The iterator is a separate allocation that freeing the tree does not release.
  std::free(iter);
  plist_free(tree);
  return records;
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per iteration of the libplist runs, measured first, so that the
// archiver's runs can print how many times faster they are ("x_libplist"
// above 1 is faster).
double gPlainWriteSeconds = 0, gPlainReadSeconds = 0;

void BM_PlainPropertyListWrite(benchmark::State& state) {
  const auto records = makeRecords();
  const double start = seconds();
  for (auto _ : state) benchmark::DoNotOptimize(plainData(records));
  // The library may call this function several times with growing iteration counts; each call
  // overwrites the global, so the last run's average is the one kept.
  gPlainWriteSeconds = (seconds() - start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainPropertyListWrite)->Unit(benchmark::kMillisecond);

void BM_PlainPropertyListRead(benchmark::State& state) {
  // The records are encoded once, before the clock starts, so only readPlain and the size check
  // are timed.
  const PFData data = plainData(makeRecords());
  const double start = seconds();
  for (auto _ : state) {
    auto records = readPlain(data);
    if (records.size() != kRecords) state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(records);
  }
  gPlainReadSeconds = (seconds() - start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_PlainPropertyListRead)->Unit(benchmark::kMillisecond);

void BM_KeyedArchiveWrite(benchmark::State& state) {
  // The records and the root array are made before timing, so the loop measures archiving alone.
  const PFValue root = rootOf(makeRecords());
  const double start = seconds();
  for (auto _ : state) benchmark::DoNotOptimize(PFKeyedArchiver::archivedDataWithRootObject(root, nullptr));
  const double each = (seconds() - start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
  // The global is still 0 when the plain write benchmark has not run, for example when filtered
  // out, and the counter is then left off. With 4 ms for libplist and 2 ms here it shows 2.
  if (gPlainWriteSeconds > 0) state.counters["x_libplist"] = gPlainWriteSeconds / each;
}
BENCHMARK(BM_KeyedArchiveWrite)->Unit(benchmark::kMillisecond);

void BM_KeyedArchiveRead(benchmark::State& state) {
  const PFData data = *PFKeyedArchiver::archivedDataWithRootObject(rootOf(makeRecords()), nullptr);
  // The root is an array of BenchRecord objects, so both the container and the element class are
  // listed.
  const PFAllowedClasses allowed{PFArrayClassName, "BenchRecord"};
  const double start = seconds();
  for (auto _ : state) {
    auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, data, nullptr);
    // Only the number of elements is checked; field values are not compared with the originals.
    if (!value || value->count() != kRecords) state.SkipWithError("unarchiving failed");
    benchmark::DoNotOptimize(value);
  }
  const double each = (seconds() - start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["bytes"] = static_cast<double>(data.size());
  if (gPlainReadSeconds > 0) state.counters["x_libplist"] = gPlainReadSeconds / each;
}
BENCHMARK(BM_KeyedArchiveRead)->Unit(benchmark::kMillisecond);
}  // namespace
