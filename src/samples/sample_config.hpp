// A configuration folder of a sample render's own, for the samples that read or write the
// trader's files (layouts, workspace, settings).
#pragma once

namespace orvane::samples {

// A fresh configuration folder: nothing of the trader's is read or written, and no service
// address from the environment is used. It is removed when the process ends.
void use_sample_config_folder();

}  // namespace orvane::samples
