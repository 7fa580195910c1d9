/*
 * Defines the two process-wide output format records, starting with their declared defaults.
 */
#include "dialogs/output_format.h"

namespace tonvale {

OutputFormat merge_output_format;
OutputFormat cut_output_format;

}  // namespace tonvale
