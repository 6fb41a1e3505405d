/*
 * Supplies the error-text table; the list built here is empty.
 */
#include "error_texts.h"

#include "common/cp932.h"

namespace zv::zvcom {

std::vector<cf::ErrorTextEntry> error_text_entries() {
  return {};
}

}  // namespace zv::zvcom
