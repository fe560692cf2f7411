// The observable-keys check's own test: a test that checks one table, the
// second through an alias.
using Listed = LVMListedViewModel;
void check() { lvmCheckObservableKeys({"LVMListedViewModel", {}, Listed::observableKeys(), {}, {}}); }
