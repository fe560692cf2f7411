/*
 * Files the sample configuration under the Sample type before finishing, since readers wait for
 * the finish.
 */
#include "MentorixKit/client/MXKFetchSampleConfigurationOperation.h"

#include "MentorixKit/client/MXKSampleDataSet.h"

void MXKFetchSampleConfigurationOperation::main() {
  configurations_[LSKConfigurationType::Sample] = MXKSampleDataSet::sampleConfiguration();
  finish();
}
