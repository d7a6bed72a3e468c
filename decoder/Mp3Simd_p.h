
namespace kestrune {

// Marks the decoder's widest loops for a second, AVX2/FMA build chosen at run time on processors
// that have it (the default build stays baseline x86-64).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define KESTRUNE_DECODER_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define KESTRUNE_DECODER_CLONES
#endif

}  // namespace kestrune
