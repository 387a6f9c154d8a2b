#include "adapter.h"

int main(int argc, char** argv) { return braq::RunAdapter(BRAQ_ADAPTER_NAME, argc, argv); }
