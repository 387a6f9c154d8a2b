#include "adapter.h"

int main(int argc, char** argv) {
#ifdef BRAQ_ADAPTER_READS_ITSELF
  return braq::RunReadingAdapter(BRAQ_ADAPTER_NAME, argc, argv);
#else
  return braq::RunAdapter(BRAQ_ADAPTER_NAME, argc, argv);
#endif
}
