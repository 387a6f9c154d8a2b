#include "adapter.h"

int main(int argc, char** argv) {
#if defined(BRAQ_ADAPTER_READS_ITSELF)
  return braq::RunReadingAdapter(BRAQ_ADAPTER_NAME, argc, argv);
#elif defined(BRAQ_ADAPTER_READS_HYP)
  return braq::RunHypAdapter(BRAQ_ADAPTER_NAME, argc, argv);
#else
  return braq::RunAdapter(BRAQ_ADAPTER_NAME, argc, argv);
#endif
}
