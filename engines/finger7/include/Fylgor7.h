/* Fylgor7: the fingerprint engine's C interface (template unpacking so far).
 * Buffers are the caller's; the library keeps no state between calls and may
 * be called from any thread. A template is read only inside the length its
 * header states (at most 122,880 bytes). */
#ifndef FYLGOR7_H
#define FYLGOR7_H

#define FYLGOR7_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Unpack an enveloped (or bare) template; *size: capacity in, unpacked size out. */
FYLGOR7_EXPORT int DecompressFG6Template(const unsigned char* envelope, unsigned char* out, int* size);
FYLGOR7_EXPORT int DecompressVuntaTemplate(const unsigned char* templ, unsigned char* out, int* size);

/* Pointers into an unpacked template; nothing is checked. */
FYLGOR7_EXPORT unsigned char* FindVuntaTemplateHeader(unsigned char* unpacked);
FYLGOR7_EXPORT unsigned char* FindVuntaFingerHeader(unsigned char* unpacked);
FYLGOR7_EXPORT unsigned char* FindVuntaIntegrals(unsigned char* unpacked, short* count);
FYLGOR7_EXPORT unsigned char* FindVuntaMinutiae(unsigned char* unpacked, short* count);
FYLGOR7_EXPORT unsigned char* FindVuntaQualityMap(unsigned char* unpacked, short* across, short* down);

#ifdef __cplusplus
}
#endif

#endif
