// The plain FFTW reference of the Gabor benchmarks: buffers and measured
// plans of one size x size complex transform pair (the image forward, a
// kernel product back).
#pragma once

#include <fftw3.h>

#include <cstddef>

struct FftwBuffers {
  explicit FftwBuffers(unsigned sizeA)
      : size(sizeA),
        image(fftwf_alloc_complex(std::size_t(sizeA) * sizeA)),
        spectrum(fftwf_alloc_complex(std::size_t(sizeA) * sizeA)),
        product(fftwf_alloc_complex(std::size_t(sizeA) * sizeA)),
        response(fftwf_alloc_complex(std::size_t(sizeA) * sizeA)),
        forward(fftwf_plan_dft_2d(int(sizeA), int(sizeA), image, spectrum, FFTW_FORWARD, FFTW_MEASURE)),
        inverse(fftwf_plan_dft_2d(int(sizeA), int(sizeA), product, response, FFTW_BACKWARD, FFTW_MEASURE)) {}
  FftwBuffers(const FftwBuffers&) = delete;
  FftwBuffers& operator=(const FftwBuffers&) = delete;
  ~FftwBuffers() {
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    for (fftwf_complex* p : {image, spectrum, product, response}) fftwf_free(p);
  }

  unsigned size;
  fftwf_complex* image;
  fftwf_complex* spectrum;
  fftwf_complex* product;
  fftwf_complex* response;
  fftwf_plan forward;
  fftwf_plan inverse;
};
