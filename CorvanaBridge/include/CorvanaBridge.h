/**
 * @file CorvanaBridge.h
 * @brief The flat C interface of the biometric framework.
 *
 * Every function is described on its own; the rules that hold for all of
 * them are on the @ref index "main page": @ref handles, @ref frame,
 * @ref errortable and @ref threads.
 *
 * @mainpage CorvanaBridge C reference
 *
 * The framework's images, records, templates, galleries and matchers are
 * reached through opaque handles and plain C functions. The numbers passed
 * and read back have names in CorvanaBridgeConstants.h. The functions by kind:
 * @ref errors, @ref library, @ref enumtexts, @ref blobs, @ref images,
 * @ref landmarks, @ref rois, @ref positions, @ref segmentor, @ref descriptors,
 * @ref collections, @ref quality, @ref records, @ref results, @ref process,
 * @ref configurations, @ref probes, @ref matchers, @ref creators,
 * @ref standardimages, @ref aligned, @ref preprocessing, @ref verifiers.
 *
 * @section handles Handles and ownership
 * - A @c cvbCreate... function gives a new handle holding one reference,
 *   owned by the caller; null only when the handle cannot be made (out of
 *   memory). The caller frees it with the matching @c cvbDestroy... function,
 *   passing the address of its variable: the reference is released and the
 *   variable set to null.
 * - cvbGetReferenceCountedCopy() adds a reference to the same object; each
 *   reference is released by one destroy call, and the object goes with the
 *   last one.
 * - A function that puts a handle into a caller's variable (a parameter such
 *   as @c CvbBlobHandle* or @c CvbImageHandle*) first releases the handle the
 *   variable held, unless its comment says it fills that handle. The caller
 *   owns what it receives and destroys it.
 * - A handle that another handle hands out of itself (a descriptor's
 *   landmark list or quality, a collection's image) is a <em>reference
 *   copy</em>: it shares the holder's object and may be read but not changed.
 *   A changing call on it fails with code 5 ("This structure is a reference
 *   copy and can not be modified"). The caller still destroys its reference.
 * - Texts, byte and number arrays returned through @c const pointers belong
 *   to the handle (or to the library for fixed texts); the caller never frees
 *   them. They stay valid until the next call that changes that handle, or
 *   its destruction.
 *
 * @section frame Error state and the common frame
 * A function whose first argument is a handle returns @c true on success.
 * Unless its comment says otherwise it resets that handle's error state (code
 * 0, empty text) when it starts and
 * leaves the code and text of its outcome there, to be read with
 * cvbGetLastError(), cvbGetLastErrorVerbose() or
 * cvbGetLastErrorDetailedMessage() before the next call on the handle. The
 * common frame gives these outcomes to every such function; a function's
 * own comment lists only the codes it adds:
 * - a null or destroyed handle: @c false and code 2 with "Invalid Handle:
 *   the Cvb...Handle argument is null." (or "... is not a live handle
 *   (destroyed, or never made by this library).") as the calling thread's
 *   library outcome, which cvbGetLastError() on that null or dead handle
 *   reports (see @ref errortable);
 * - a live handle of another kind: @c false and code 2 recorded in that
 *   handle ("Invalid Handle: a ... given where a ... is expected.");
 * - a further handle argument that is null, destroyed or of another kind:
 *   code 2 ("Invalid Handle: <argument> is null or destroyed." or "... is a
 *   ..., not a ..."); a wrong kind is recorded in that argument as well;
 * - a handle whose framework object is missing: code 2;
 * - a changing call on a reference copy: code 5;
 * - a null pointer where the function needs one: code 1 ("Invalid input
 *   parameter: <argument> is null.") where the function's comment says so;
 * - an exception out of the framework: its own code, else 401 with its text;
 *   image file errors their 600 or 6x00 code; anything else 402
 *   ("unknownException caught"). These also write "Error Code : <code>):<text>"
 *   to the framework's error channel (its log file); a function's own
 *   refusals record code and text only.
 *
 * Some functions report a negative answer (nothing found, a failed
 * segmentation) as @c false with code 0; their comments say so. Functions
 * without a handle argument (the library-wide calls) answer with their
 * return value; those that fail for a reason (cvbSetGlobalConfigurationPath())
 * leave it as the thread's library outcome, read with cvbGetLastError(NULL),
 * and a success there leaves code 0, "No Error".
 *
 * @section errortable Error codes
 * cvbGetLastErrorVerbose() gives each code's message from this table and a
 * severity: 0 for code 0, 3 (error) for 1 to 9999 and for the configuration's
 * codes 11000 to 11003 (11000 "Configuration Not Found", 11002 "Configuration
 * Key Not Found", 11003 "Configuration Not Readable"), 2 (warning) for the
 * rest of 10000 to 19999, 1 (information) above. A call that returned false
 * failed whatever its severity. A code missing from the table has the message
 * "Unknown error". Reading the error state of a null or dead handle for which
 * the thread holds no outcome gives code 402 with the message "Unknown
 * Error." (the table's "Unknown Exception" is the message of code 402
 * recorded for an unknown exception), severity 3.
 * | Code | Message | Code | Message |
 * |-----:|---------|-----:|---------|
 * | 1 | Invalid Input Parameter | 401 | Internal Exception |
 * | 2 | Invalid Handle | 402 | Unknown Exception |
 * | 3 | Parameter Out Of Range | 500 | Transaction ID Already In Place |
 * | 4 | Out Of Memory | 501 | Template For This Transaction ID Already In Place |
 * | 5 | Trying To Modify Reference Copy | 502 | Transaction ID Not Found |
 * | 6 | Out Of Memory Leak | 503 | Required Template For This Transaction ID Not Found |
 * | 7 | Out Of Memory Fragmentation | 504 | Template Checksum Failure |
 * | 8 | Out Of Disk Space | 505 | IdRecord Checksum Failure |
 * | 9 | Storage File Open Failure | 506 | Storage File Entry Checksum Failure |
 * | 10 | Storage File Create Failure | 507 | Storage File Checksum Failure |
 * | 11 | Stroage File Write Failure | 508 | Cache Memory Error |
 * | 12 | Storage File Read Failure | 509 | Cache Disk Error |
 * | 13 | Storage File Configuration Mismatch | 510 | Cache Storage Files Fail Consistency Check |
 * | 14 | Template Type Mismatch | 511 | Cache Template Type Mismatch |
 * | 15 | Template Version Mismatch | 512 | Cache Template Version Mismatch |
 * | 17 | Requested Data not available. | 600 | Unknown Image Format |
 * | 100 | Template Creation Error | 601 | Error Reading Image |
 * | 101 | Malformed Alignment Data | 602 | Error Writing To Specified Image Format |
 * | 150 | Standard Image Creation Error | 6100 to 6900 | Error Reading JPEG, TIFF, GIF, PNG, WSQ, BMP, PPM, PGM, JPEG-2000 Image |
 * | 200 | Template Matching Error | 6901 | Error Reading Fingerprint JPEG-2000 Image |
 * | 300 | Template Validation Failure | 20008, 20009, 20010 | Low On Memory, Low On Memory Leak, Low On Memory Fragmentation |
 * | 3101 | Finger Template Has No Minutia | 20012 | Low Disk Space |
 * | 400 | Input/Output Error | | |
 *
 * @section threads Threads
 * - One handle is used by one thread at a time; different handles may be
 *   used on different threads at once. A reference copy and its holder share
 *   one object and count as one handle. Only the template matcher checks
 *   this (below); for every other handle overlapping calls are the caller's
 *   fault and are not detected.
 * - Creating handles, cvbGetReferenceCountedCopy() and the destroy functions
 *   may be called from any thread at any time, also on a handle another
 *   thread is using: a running call holds a reference of its own, so the
 *   object outlives it.
 * - The error state belongs to the handle: read it on the thread that made
 *   the call, before the handle's next call.
 * - A template matcher refuses overlapping calls: a call on a matcher that
 *   another call is using (cvbDestroyTemplateMatcher() included) returns
 *   @c false at once, writes "Error: same object used in different threads
 *   (Error Code : 16)." to the framework's error channel and leaves the
 *   matcher's error state to the running call. Only
 *   cvbTemplateMatcherSetMaxThreadsPerProbe() is not guarded. The verifier
 *   has no such guard.
 * - The process-wide settings (cvbSetGlobalConfigurationPath(),
 *   cvbSetQueryLanguageSize(), the @c cvbFileManagerSet... callbacks) are made
 *   once at start-up, on one thread, before any handle is initialised.
 * - The version, enumeration text, logging and object information calls may
 *   be used from any thread; _CvbQualityCheckType2Text() is the exception
 *   (one shared buffer).
 */
#ifndef CORVANA_BRIDGE_H
#define CORVANA_BRIDGE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** An aligned face image generator (cvbCreateAlignedFaceImageGenerator()). */
typedef struct CvbAlignedFaceImageGenerator* CvbAlignedFaceImageGeneratorHandle;
/** A blob: bytes handed in and out (cvbCreateBlob()). */
typedef struct CvbBlob* CvbBlobHandle;
/** The box of one finger in a slap image (cvbCreateFingerprintPosition()). */
typedef struct CvbFingerprintPosition* CvbFingerprintPositionHandle;
/** A fingerprint slap segmentor (cvbCreateFingerprintSegmentor()). */
typedef struct CvbFingerprintSegmentor* CvbFingerprintSegmentorHandle;
/** An ID record: a person's samples and templates (cvbCreateIdRecord()). */
typedef struct CvbIdRecord* CvbIdRecordHandle;
/** An image (cvbCreateImage()). */
typedef struct CvbImage* CvbImageHandle;
/** The samples of one template creation call (cvbCreateImageCollection()). */
typedef struct CvbImageCollection* CvbImageCollectionHandle;
/** What is known of one image and what template creation found (cvbCreateImageDescriptor()). */
typedef struct CvbImageDescriptor* CvbImageDescriptorHandle;
/** A list of image descriptors (cvbCreateImageDescriptorList()). */
typedef struct CvbImageDescriptorList* CvbImageDescriptorListHandle;
/** A list of landmarks (cvbCreateLandmarkListHandle()). */
typedef struct CvbLandmarkList* CvbLandmarkListHandle;
/** How an identification searches (cvbCreateProbeDescriptor()). */
typedef struct CvbProbeDescriptor* CvbProbeDescriptorHandle;
/** Search settings of one probe sample (cvbCreateProbeSampleDescriptor()). */
typedef struct CvbProbeSampleDescriptor* CvbProbeSampleDescriptorHandle;
/** The quality checks of an image (cvbImageDescriptorGetQuality()). */
typedef struct CvbQuality* CvbQualityHandle;
/** The candidates of an identification or verification (cvbCreateResultList()). */
typedef struct CvbResultList* CvbResultListHandle;
/** A region of interest (cvbCreateRoi()). */
typedef struct CvbRoi* CvbRoiHandle;
/** A standard face image creator (cvbCreateStandardImageCreator()). */
typedef struct CvbStandardImageCreator* CvbStandardImageCreatorHandle;
/** A template creator (cvbCreateTemplateCreator()). */
typedef struct CvbTemplateCreator* CvbTemplateCreatorHandle;
/** A gallery and its matcher (cvbCreateTemplateMatcher()). */
typedef struct CvbTemplateMatcher* CvbTemplateMatcherHandle;
/** A copy of a matcher's passes (cvbTemplateMatcherGetConfiguration()). */
typedef struct CvbTemplateMatcherConfiguration* CvbTemplateMatcherConfigurationHandle;
/** A 1:1 verifier (cvbCreateVerifier()). */
typedef struct CvbVerifier* CvbVerifierHandle;
/** Encoder settings of the image writers (cvbCreateWriteImageDescriptor()). */
typedef struct CvbWriteImageDescriptor* CvbWriteImageDescriptorHandle;

/* ---- Error state and reference counting (any handle) ---- */
/** @defgroup errors Error state and references
 * The last call's code and text of any handle, reference copies and the destroy functions.
 * @{ */

/**
 * Code and text of the last call on a handle (see @ref frame).
 * @param handle Any handle.
 * @param[out] code The code, or null; for a null or destroyed handle the
 *        thread's outcome of the call refused for it (see @ref frame), else 402.
 * @param[out] text The text, owned by the handle and valid until its next
 *        call, or null; for a null or destroyed handle a fixed library text.
 * @par Threads
 * Any thread; the state read is that of the handle's last call (see @ref threads).
 */
void cvbGetLastError(const void* handle, int* code, const char** text);
/**
 * Code, table message, text and severity of the last call on a handle.
 * @param handle Any handle.
 * @param[out] code The code, or null; for a null or destroyed handle as
 *        cvbGetLastError().
 * @param[out] message The error table's message of the code (@ref errortable),
 *        "Unknown error" for a code without one; a library text, or null.
 * @param[out] text The handle's text, owned by it until its next call, or null.
 * @param[out] severity 0 none, 3 error, 2 warning, 1 information; 3 for a null
 *        or destroyed handle. May be null.
 * @par Threads
 * As cvbGetLastError().
 */
void cvbGetLastErrorVerbose(const void* handle, int* code, const char** message, const char** text, int* severity);
/**
 * The text of the last call on a handle.
 * @param handle Any handle.
 * @return The text, owned by the handle until its next call; null when the
 *         handle is null or destroyed.
 */
const char* cvbGetLastErrorDetailedMessage(const void* handle);
/**
 * Adds a reference to a handle of any kind (see @ref handles).
 * @param handle Any handle.
 * @return The same handle, to be released by one more destroy call; null for a
 *         null or destroyed handle.
 * @par Threads
 * Any thread.
 */
void* cvbGetReferenceCountedCopy(void* handle);

/**
 * Releases the caller's reference to an aligned face image generator and
 * clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return true, also for a variable holding null; false for a null @p handle
 *         or a destroyed handle; false and code 2 recorded in it for a handle
 *         of another kind, which is kept.
 * @par Threads
 * Any thread (see @ref threads).
 */
bool cvbDestroyAlignedFaceImageGenerator(CvbAlignedFaceImageGeneratorHandle* handle);
/**
 * Releases the caller's reference to an image descriptor and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyImageDescriptor(CvbImageDescriptorHandle* handle);
/**
 * Releases the caller's reference to an image descriptor list and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyImageDescriptorList(CvbImageDescriptorListHandle* handle);
/**
 * Releases the caller's reference to a landmark list and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyLandmarkListHandle(CvbLandmarkListHandle* handle);
/**
 * Releases the caller's reference to a result list and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyResultList(CvbResultListHandle* handle);
/**
 * Releases the caller's reference to a region of interest and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyRoi(CvbRoiHandle* handle);
/**
 * Releases the caller's reference to a template creator and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyTemplateCreator(CvbTemplateCreatorHandle* handle);
/**
 * Releases the caller's reference to an image and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyImage(CvbImageHandle* handle);
/**
 * Releases the caller's reference to a probe descriptor and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyProbeDescriptor(CvbProbeDescriptorHandle* handle);
/**
 * Releases the caller's reference to a probe sample descriptor and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyProbeSampleDescriptor(CvbProbeSampleDescriptorHandle* handle);
/**
 * Releases the caller's reference to a blob and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyBlob(CvbBlobHandle* handle);
/**
 * Releases the caller's reference to a fingerprint position and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyFingerprintPosition(CvbFingerprintPositionHandle* handle);
/**
 * Releases the caller's reference to an ID record and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyIdRecord(CvbIdRecordHandle* handle);
/**
 * Releases the caller's reference to an image collection and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyImageCollection(CvbImageCollectionHandle* handle);
/**
 * Releases the caller's reference to a quality result and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyQuality(CvbQualityHandle* handle);
/**
 * Releases the caller's reference to a verifier and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return As cvbDestroyAlignedFaceImageGenerator().
 */
bool cvbDestroyVerifier(CvbVerifierHandle* handle);

/** @} */

/* ---- Library-wide functions ---- */
/** @defgroup library Library-wide functions
 * The release, the configuration folder, logging and the live-handle report.
 * @{ */

/**
 * The framework release: 8.7.2, build 19045.
 * @param[out] major Major number, or null.
 * @param[out] minor Minor number, or null.
 * @param[out] revision Revision number, or null.
 * @param[out] build Build number, or null.
 * @param[out] text "CorvanaBridge 8.7.2.19045", a library text, or null.
 * @par Threads
 * Any thread.
 */
void cvbGetCorvanaVersion(int* major, int* minor, int* revision, int* build, const char** text);
/**
 * The release text "CorvanaBridge 8.7.2.19045".
 * @return A library text; never null, never freed.
 * @par Threads
 * Any thread.
 */
const char* cvbGetCorvanaVersionStr(void);
/**
 * Sets WTRN_COMMON_DIR, the folder that holds the framework's configuration
 * (config/6_0/Corvana.dat and the files it names; relative paths in it are
 * taken from that folder).
 * @param path The folder; a relative one is made absolute here, so a later
 *        change of the working folder does not move it.
 * @return true when set; false, nothing changed, for a null @p path or a
 *         folder without config/6_0/Corvana.dat (code 1), a configuration
 *         that cannot be read or is no INI text (code 11003, naming the cause
 *         and the first line that does not read), or another folder than the
 *         one the configuration was already read from (code 1: it is read
 *         once per process; a read that failed does not count, so a corrected
 *         folder is taken); cvbGetLastError(NULL, ...) gives the reason, and
 *         code 0 after a success.
 * @par Threads
 * Process-wide: once, at start-up, before any handle is initialised (see
 * @ref threads).
 */
bool cvbSetGlobalConfigurationPath(const char* path);
/**
 * Writes a text to one of the framework's channels, under the line
 * "====== External Message ====================".
 * @param channel 0 log, 1 debug, 2 warning, 3 error (CVB_LOG_CHANNEL_...).
 * @param text The text; null writes an empty one.
 * @return false for a channel outside 0 to 3, else true.
 * @par Threads
 * Any thread.
 */
bool cvbLogMessage(int channel, const char* text);
/**
 * A report of the live handles: per kind the sum of their reference counts,
 * and with @p level above 0 also one line per handle.
 * @param level 0 the summary only, above 0 every handle too.
 * @return The report, owned by the library and valid until the same thread's
 *         next call.
 * @par Threads
 * Any thread; each thread has its own report.
 */
const char* cvbGetObjectInformation(int level);
/**
 * Kept for callers of older releases; memory checkpoints are not kept.
 * @return Always null.
 */
void* cvbCreateMemoryInfo(void);
/**
 * Kept for callers of older releases; does nothing.
 * @param memoryInfo Not read.
 * @return Always true.
 */
bool cvbMemoryInfoSetCheckpoint(void* memoryInfo);
/**
 * Kept for callers of older releases; does nothing.
 * @param memoryInfo Not read.
 * @return Always true.
 */
bool cvbMemoryInfoShowDiff(void* memoryInfo);

/** @} */

/* ---- Enumeration texts ---- */
/** @defgroup enumtexts Enumeration texts
 * Names of algorithms, modalities, instances, quality profiles and check types, both ways.
 * @{ */

/**
 * The name of an algorithm number ("cvbAlgorithmHgm" for 1, ...).
 * @param value An algorithm (CVB_ALGORITHM_...).
 * @param[out] text The name, a library text; "unknown" for a number without one.
 * @return true for a known number; false for an unknown one or a null @p text.
 * @par Threads
 * Any thread; so are all the enumeration text calls but
 * _CvbQualityCheckType2Text().
 */
bool CvbAlgorithm2Text(int value, const char** text);
/**
 * The algorithm number of a name (as CvbAlgorithm2Text() gives it, or
 * "cvbAlgorithmUnknown" for 255).
 * @param text The name; compared exactly.
 * @param[out] value The number; 255 when the name is unknown.
 * @return false for an unknown or null name or a null @p value.
 */
bool Text2CvbAlgorithm(const char* text, int* value);
/**
 * The name of a modality ("cvbModalityFace" for 1, ...).
 * @param value Points at the modality (CVB_MODALITY_...).
 * @param[out] text The name, a library text; "cvbModalityUnknown" for an
 *        unknown value or a null @p value.
 * @return true for a known modality.
 */
bool CvbModality2Text(const int* value, const char** text);
/**
 * The modality number of a name.
 * @param text The name; compared exactly.
 * @param[out] value The number; 0 when the name is unknown.
 * @return false for an unknown or null name or a null @p value.
 */
bool Text2CvbModality(const char* text, int* value);
/**
 * The name of an instance ("cvbInstanceFingerRightThumb" for 101, ...).
 * @param value An instance (CVB_INSTANCE_...).
 * @param[out] text The name, a library text; "cvbInstanceUnknown" for an
 *        unknown value.
 * @return true for a known instance; false for an unknown one or a null
 *         @p text.
 */
bool CvbInstance2Text(int value, const char** text);
/**
 * The instance number of a name ("cvbInstanceUnknown" is not accepted).
 * @param text The name; compared exactly.
 * @param[out] value The number; 0 when the name is unknown.
 * @return false for an unknown or null name or a null @p value.
 */
bool Text2CvbInstance(const char* text, int* value);
/**
 * The name of a quality profile.
 * @param value Points at the profile (CVB_QUALITY_PROFILE_...).
 * @param[out] text The name, a library text; "cvbQualityProfileNoChecks" for
 *        an unknown value or a null @p value.
 * @return true for a known profile.
 */
bool CvbQualityProfile2Text(const int* value, const char** text);
/**
 * The quality profile number of a name.
 * @param text The name; compared exactly.
 * @param[out] value The number; unchanged when the name is unknown.
 * @return false for an unknown or null name or a null @p value.
 */
bool Text2CvbQualityProfile(const char* text, int* value);
/**
 * The name of a quality check type ("cvbQualityCheckType..." names).
 * @param value A check type.
 * @param[out] text The name, a library text; "unknown" for an unknown value.
 * @return true for a known check type; false for an unknown one or a null
 *         @p text.
 */
bool CvbQualityCheckType2Text(int value, const char** text);
/**
 * The quality check type of a name.
 * @param text The name; compared exactly; a few older names are accepted too.
 * @param[out] value The check type; unchanged when the name is unknown.
 * @return false for an unknown or null name or a null @p value.
 */
bool Text2CvbQualityCheckType(const char* text, int* value);
/**
 * The name of a quality check type, as CvbQualityCheckType2Text() gives it
 * ("unknown" for an unknown value), copied into a buffer of the calling thread.
 * @param value A check type.
 * @return The buffer (at most 99 characters); the calling thread's next call
 *         overwrites it.
 * @par Threads
 * Any thread; each thread has its own buffer.
 */
const char* _CvbQualityCheckType2Text(int value);

/** @} */

/* ---- Blobs ---- */
/** @defgroup blobs Blobs
 * Bytes handed in and out of the library.
 * @{ */

/**
 * A new, empty blob: a byte string that may hold zero bytes and is always
 * followed by one zero byte.
 * @return The blob, owned by the caller (cvbDestroyBlob()); null when it
 *         cannot be made.
 */
CvbBlobHandle cvbCreateBlob(void);
/**
 * The blob's bytes.
 * @param blob The blob.
 * @param[out] data The blob's own bytes, valid until the blob changes or goes.
 * @param[out] size Their number.
 * @return true on success; codes of the @ref frame, 1 for a null @p data or
 *         @p size, 3 for a blob longer than an int can count.
 */
bool cvbBlobGetDataPointer(CvbBlobHandle blob, const unsigned char** data, int* size);
/**
 * The blob's bytes as a zero-terminated text.
 * @param blob The blob.
 * @return The blob's own bytes, valid until the blob changes or goes; null on
 *         the @ref frame "frame's" failures.
 */
const char* cvbBlobGetCStr(CvbBlobHandle blob);
/**
 * Writes the blob's bytes to a file, replacing it.
 * @param blob The blob.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 2 (no text) for a null
 *         @p fileName, 400 when the file cannot be opened or fully written.
 */
bool cvbBlobWriteToFile(CvbBlobHandle blob, const char* fileName);
/**
 * Replaces the blob's bytes by a file's.
 * @param blob The blob.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 2 (no text) for a null
 *         @p fileName, 400 when the file cannot be opened or read. On failure
 *         the blob is empty.
 */
bool cvbBlobLoadFromFile(CvbBlobHandle blob, const char* fileName);
/**
 * Replaces the blob's bytes by a copy of a buffer.
 * @param blob The blob.
 * @param data The bytes.
 * @param size Their number, at least 1.
 * @return true on success; codes of the @ref frame, 2 for a null @p data or a
 *         @p size below 1. On failure the blob is empty.
 */
bool cvbBlobLoadFromMemory(CvbBlobHandle blob, const void* data, int size);
/**
 * The framework's 64-bit checksum of the blob's bytes, the value the checksum
 * arguments of cvbImageReadBlob() and the record functions expect.
 * @param blob The blob.
 * @param[out] checksum checksum[0] the low, checksum[1] the high 32 bits.
 * @return true on success; codes of the @ref frame, 1 for a null @p checksum,
 *         3 for a blob of 4 GiB or more.
 */
bool cvbBlobCalculateChecksum(CvbBlobHandle blob, uint32_t checksum[2]);

/** @} */

/* ---- Images ---- */
/** @defgroup images Images
 * Reading, writing, raw pixels and geometry; encoder settings.
 * @{ */

/**
 * A new image handle without pixels; a load or read gives it an image.
 * Channel sequences: 0 grey, 1 RGB; data orders: 0 pixel, 1 planar; formats of
 * the writers: 0 JPEG, 1 JPEG 2000, 2 PGM, 3 PPM, 4 PNG, 5 BMP, 6 WSQ.
 * @return The image, owned by the caller (cvbDestroyImage()); null when it
 *         cannot be made. Its calls fail with code 2 until it holds pixels.
 */
CvbImageHandle cvbCreateImage(void);
/**
 * A deep copy of an image in a new handle.
 * @param source The image.
 * @param[out] clone The caller's variable; the handle it held is released and
 *        the new image, owned by the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p clone.
 */
bool cvbImageClone(CvbImageHandle source, CvbImageHandle* clone);
/**
 * Replaces the image by a copy of raw 8-bit pixels.
 * @param image The image.
 * @param pixels width x height bytes (grey) or three times as many (RGB, in
 *        R, G, B order), rows from row 0, no padding.
 * @param width Width in pixels, above 0.
 * @param height Height in pixels, above 0.
 * @param channelSequence 0 grey, 1 RGB.
 * @param dataOrder 0 pixel (interleaved), 1 planar.
 * @return true on success; codes of the @ref frame, 1 for a channel sequence
 *         or data order out of range, a side of 0 or less or a null @p pixels.
 *         On failure the image holds no pixels.
 */
bool cvbImageLoadRaw(CvbImageHandle image, const void* pixels, int width, int height, int channelSequence,
                     int dataOrder);
/**
 * As cvbImageLoadRaw(), the pixels taken from a blob.
 * @param image The image.
 * @param pixels The blob; at least as many bytes as the layout needs.
 * @param width Width in pixels, above 0.
 * @param height Height in pixels, above 0.
 * @param channelSequence 0 grey, 1 RGB.
 * @param dataOrder 0 pixel, 1 planar.
 * @return true on success; codes of the @ref frame, 1 for a side of 0, a
 *         channel sequence or data order out of range or a blob too small.
 */
bool cvbImageLoadRawBlob(CvbImageHandle image, CvbBlobHandle pixels, int width, int height, int channelSequence,
                         int dataOrder);
/**
 * Replaces the image by the one a file holds (JPEG, JPEG 2000, PNG, BMP, PGM,
 * PPM, TIFF, GIF, WSQ, told apart by content).
 * @param image The image.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 1 for a null
 *         @p fileName, 600 for an unknown format, 601 or the format's 6x00 code
 *         for a file that cannot be read. On failure the image holds no pixels.
 */
bool cvbImageRead(CvbImageHandle image, const char* fileName);
/**
 * As cvbImageRead(), the encoded bytes taken from a blob.
 * @param image The image.
 * @param encoded The blob.
 * @param checksumLow Low half of the bytes' expected checksum
 *        (cvbBlobCalculateChecksum()).
 * @param checksumHigh High half; both 0 skip the check.
 * @return true on success; the codes of cvbImageRead(), 400 for a checksum
 *         that does not match.
 */
bool cvbImageReadBlob(CvbImageHandle image, CvbBlobHandle encoded, uint32_t checksumLow, uint32_t checksumHigh);
/**
 * As cvbImageRead(), the encoded bytes taken from a buffer.
 * @param image The image.
 * @param encoded The bytes.
 * @param size Their number.
 * @param checksumLow Low half of the expected checksum.
 * @param checksumHigh High half; both 0 skip the check.
 * @return true on success; the codes of cvbImageReadBlob(), 1 for a negative
 *         @p size or a null @p encoded with a size.
 */
bool cvbImageReadMem(CvbImageHandle image, const void* encoded, int size, uint32_t checksumLow,
                     uint32_t checksumHigh);
/**
 * The image's height.
 * @param image The image.
 * @param[out] height Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p height.
 */
bool cvbImageGetHeight(CvbImageHandle image, int* height);
/**
 * The image's width.
 * @param image The image.
 * @param[out] width Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p width.
 */
bool cvbImageGetWidth(CvbImageHandle image, int* width);
/**
 * The bits per channel of the image's pixels (8 for the images the readers
 * and raw loads make).
 * @param image The image.
 * @param[out] bitsPerChannel Bits per channel.
 * @return true on success; codes of the @ref frame, 1 for a null output.
 */
bool cvbImageGetBitCount(CvbImageHandle image, int* bitsPerChannel);
/**
 * The image's channel sequence.
 * @param image The image.
 * @param[out] channelSequence 0 grey, 1 RGB.
 * @return true on success; codes of the @ref frame, 1 for a null output or an
 *         image of another channel sequence.
 */
bool cvbImageGetChannelSequence(CvbImageHandle image, int* channelSequence);
/**
 * The image's data order.
 * @param image The image.
 * @param[out] dataOrder 0 pixel, 1 planar.
 * @return true on success; codes of the @ref frame, 1 for a null output or
 *         another data order.
 */
bool cvbImageGetDataOrder(CvbImageHandle image, int* dataOrder);
/**
 * Encodes the image into a file, replacing it.
 * @param image The image.
 * @param format 0 JPEG, 1 JPEG 2000, 2 PGM, 3 PPM, 4 PNG, 5 BMP, 6 WSQ.
 * @param descriptor Encoder settings, or null for the library's defaults.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 1 for a null
 *         @p fileName, 400 for an unknown format or a file that cannot be
 *         written, the encoder's code (602 and others) when it refuses the image.
 */
bool cvbImageWrite(CvbImageHandle image, int format, CvbWriteImageDescriptorHandle descriptor, const char* fileName);
/**
 * Encodes the image into a new blob.
 * @param image The image.
 * @param format As for cvbImageWrite().
 * @param descriptor Encoder settings, or null for the library's defaults.
 * @param[out] encoded The caller's variable; the blob it held is released (a
 *        reference copy there is refused, code 5) and the new blob, owned by
 *        the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p encoded,
 *         400 for an unknown format, the encoder's code when it refuses.
 */
bool cvbImageWriteBlob(CvbImageHandle image, int format, CvbWriteImageDescriptorHandle descriptor,
                       CvbBlobHandle* encoded);

/**
 * The image's pixels as grey bytes (one per pixel, rows from row 0, no
 * padding); a colour image is converted with the weights 0.212671 red,
 * 0.71516 green, 0.072169 blue.
 * @param image The image.
 * @param[out] pixels The caller's variable, emptied as for cvbImageWriteBlob();
 *        receives a new blob owned by the caller.
 * @return true on success; codes of the @ref frame, 1 for a null @p pixels,
 *         402 when the conversion gives no 8-bit grey image.
 */
bool cvbImageGetGrayscaleBlob(CvbImageHandle image, CvbBlobHandle* pixels);
/**
 * Converts a colour image to grey in place (weights as for
 * cvbImageGetGrayscaleBlob()); a grey image stays as it is.
 * @param image The image.
 * @return true on success; codes of the @ref frame.
 */
bool cvbImageConvertToGray(CvbImageHandle image);
/**
 * The image's pixels as RGB bytes (R, G, B per pixel, rows from row 0, no
 * padding); a grey value is repeated in all three.
 * @param image The image.
 * @param[out] pixels The caller's variable, emptied as for cvbImageWriteBlob();
 *        receives a new blob owned by the caller.
 * @return true on success; codes of the @ref frame, 1 for a null @p pixels.
 */
bool cvbImageGetRgbBlob(CvbImageHandle image, CvbBlobHandle* pixels);
/**
 * A face token image: the face scaled and placed by its eye centres,
 * @p tokenWidth wide and tokenWidth / 0.75 high, padded with grey 128.
 * @param image The face image.
 * @param landmarks Holds the eye centres, landmarks 193 (right) and 194 (left).
 * @param tokenWidth Width of the token, above 0.
 * @param[out] token The caller's variable; its handle is released and a new
 *        image, owned by the caller, put there (before the checks: on failure
 *        it holds an image without pixels).
 * @return true on success; codes of the @ref frame, 1 for a null @p token, a
 *         missing or invalid eye landmark, both eyes at one place or a width 0.
 */
bool cvbImageGenerateToken(CvbImageHandle image, CvbLandmarkListHandle landmarks, unsigned tokenWidth,
                           CvbImageHandle* token);
/**
 * Encodes the image as a JPEG token (region-of-interest coding) into a new
 * blob.
 * @param image The image.
 * @param descriptor Its number of regions and maximum data size, or null for
 *        the defaults.
 * @param[out] encoded The caller's variable, emptied as for
 *        cvbImageWriteBlob(); receives a new blob owned by the caller.
 * @return true on success; codes of the @ref frame, 1 for a null @p encoded,
 *         the encoder's code when it refuses.
 */
bool cvbImageWriteJpegTokenBlob(CvbImageHandle image, CvbWriteImageDescriptorHandle descriptor,
                                CvbBlobHandle* encoded);
/**
 * Cuts a quadrilateral out of the image into a width x height image (an affine
 * mapping of the corners).
 * @param image The image.
 * @param width Width of the result, 1 to 100000.
 * @param height Height of the result, 1 to 100000.
 * @param x1 x of corner 1.
 * @param y1 y of corner 1.
 * @param x2 x of corner 2.
 * @param y2 y of corner 2.
 * @param x3 x of corner 3.
 * @param y3 y of corner 3.
 * @param x4 x of corner 4.
 * @param y4 y of corner 4.
 * @param[out] cut The caller's variable; its handle is released (a reference
 *        copy there is refused, code 5) and a new image, owned by the caller,
 *        put there (before the work: on failure it holds an image without
 *        pixels).
 * @return true on success; codes of the @ref frame, 1 for a null @p cut, 3
 *         for a side out of range.
 */
bool cvbImageCrop(CvbImageHandle image, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                  int y4, CvbImageHandle* cut);
/**
 * The image mirrored left to right, as a new image.
 * @param image The image.
 * @param[out] mirrored The caller's variable, filled as for cvbImageCrop().
 * @return true on success; codes of the @ref frame, 1 for a null @p mirrored.
 */
bool cvbImageMirror(CvbImageHandle image, CvbImageHandle* mirrored);
/**
 * The part of the image a region of interest covers, as a new image.
 * @param image The image.
 * @param roi The region.
 * @param[out] cut The caller's variable, filled as for cvbImageCrop().
 * @return true on success; codes of the @ref frame, 1 for a null @p cut.
 */
bool cvbImageRoiCrop(CvbImageHandle image, CvbRoiHandle roi, CvbImageHandle* cut);
/**
 * The image rotated about a point, as a new image of the same size.
 * @param image The image.
 * @param x x of the centre, 0 to width - 1.
 * @param y y of the centre, 0 to height - 1.
 * @param angle Angle in degrees.
 * @param[out] rotated The caller's variable, filled as for cvbImageCrop().
 * @return true on success; codes of the @ref frame, 1 for a null @p rotated or
 *         a centre outside the image.
 */
bool cvbImageRotate(CvbImageHandle image, int x, int y, float angle, CvbImageHandle* rotated);
/**
 * The image scaled to a new size, as a new image.
 * @param image The image.
 * @param width New width, 1 to 100000.
 * @param height New height, 1 to 100000.
 * @param[out] resized The caller's variable, filled as for cvbImageCrop().
 * @return true on success; codes of the @ref frame, 1 for a null @p resized or
 *         a side out of range.
 */
bool cvbImageResize(CvbImageHandle image, unsigned width, unsigned height, CvbImageHandle* resized);

/**
 * New encoder settings for the image writers: JPEG quality 80, JPEG 2000
 * fraction 0.8, PNG level 6, WSQ ratio 2, JPEG token 0 regions and 51200 bytes.
 * @return The descriptor, owned by the caller
 *         (cvbDestroyWriteImageDescriptor()); null when it cannot be made.
 */
CvbWriteImageDescriptorHandle cvbCreateWriteImageDescriptor(void);
/**
 * Releases the caller's reference to encoder settings and clears the variable.
 * @param[in,out] descriptor The caller's variable.
 * @return true, also for a variable holding null; false for a null
 *         @p descriptor, a destroyed handle, a reference copy (code 5) or a
 *         handle of another kind (code 2 recorded in it).
 * @par Threads
 * Any thread (see @ref threads).
 */
bool cvbDestroyWriteImageDescriptor(CvbWriteImageDescriptorHandle* descriptor);
/**
 * Sets the JPEG quality (format 0) or, as quality / 100, the JPEG 2000
 * compression fraction (format 1).
 * @param descriptor The settings.
 * @param format 0 or 1.
 * @param quality The quality, 0 to 100.
 * @return true on success; false for a null, destroyed or other handle
 *         (code 2 in another kind), code 5 for a reference copy, 400 for
 *         another format.
 */
bool cvbWriteImageDescriptorSetCompressionQuality(CvbWriteImageDescriptorHandle descriptor, int format,
                                                  unsigned quality);
/**
 * Sets the PNG compression level.
 * @param descriptor The settings.
 * @param level 0 to 9.
 * @return true on success; failures as for
 *         cvbWriteImageDescriptorSetCompressionQuality(), code 1 for a level
 *         out of range.
 */
bool cvbWriteImageDescriptorSetPngCompressionLevel(CvbWriteImageDescriptorHandle descriptor, int level);
/**
 * Sets the WSQ compression ratio (the encoder's bit rate is 11.25 / ratio).
 * @param descriptor The settings.
 * @param format 6 (WSQ).
 * @param ratio The ratio.
 * @return true on success; failures as for
 *         cvbWriteImageDescriptorSetCompressionQuality(), 400 for another format.
 */
bool cvbWriteImageDescriptorSetCompressionRatio(CvbWriteImageDescriptorHandle descriptor, int format, float ratio);
/**
 * Sets the JPEG 2000 compression fraction.
 * @param descriptor The settings.
 * @param format 1 (JPEG 2000).
 * @param fraction The fraction.
 * @return true on success; failures as for
 *         cvbWriteImageDescriptorSetCompressionQuality(), 400 for another format.
 */
bool cvbWriteImageDescriptorSetCompressionFraction(CvbWriteImageDescriptorHandle descriptor, int format,
                                                   float fraction);
/**
 * Sets the number of regions of a JPEG token (cvbImageWriteJpegTokenBlob()).
 * @param descriptor The settings.
 * @param format 0 (JPEG).
 * @param count Number of regions.
 * @return true on success; failures as for
 *         cvbWriteImageDescriptorSetCompressionQuality(), 400 for another format.
 */
bool cvbWriteImageDescriptorSetNumberOfRegions(CvbWriteImageDescriptorHandle descriptor, int format, int count);
/**
 * Sets the largest encoded size of a JPEG token in bytes.
 * @param descriptor The settings.
 * @param format 0 (JPEG).
 * @param size Bytes.
 * @return true on success; failures as for
 *         cvbWriteImageDescriptorSetCompressionQuality(), 400 for another format.
 */
bool cvbWriteImageDescriptorSetMaximumDataSize(CvbWriteImageDescriptorHandle descriptor, int format, int size);

/** @} */

/* ---- Landmark lists ---- */
/** @defgroup landmarks Landmark lists
 * Face and iris landmarks, eye distance and roll angle.
 * @{ */

/**
 * A new, empty landmark list.
 * @return The list, owned by the caller (cvbDestroyLandmarkListHandle()); null
 *         when it cannot be made.
 */
CvbLandmarkListHandle cvbCreateLandmarkListHandle(void);
/**
 * Appends a landmark.
 * @param list The list.
 * @param x x in pixels.
 * @param y y in pixels.
 * @param type The landmark type (193 right eye centre, 194 left eye centre,
 *        2049 iris, ...).
 * @return true on success; codes of the @ref frame.
 */
bool cvbLandmarkListAddFaceLandmark(CvbLandmarkListHandle list, int x, int y, int type);
/**
 * The landmark at an index.
 * @param list The list.
 * @param index 0 to count - 1.
 * @param[out] x x in pixels.
 * @param[out] y y in pixels.
 * @param[out] type Its type.
 * @return true on success; codes of the @ref frame, 1 for a null output, 3 for
 *         an index out of range (the outputs then 0).
 */
bool cvbLandmarkListGetFaceLandmark(CvbLandmarkListHandle list, int index, int* x, int* y, int* type);
/**
 * The same as cvbLandmarkListGetFaceLandmark().
 * @param list The list.
 * @param index 0 to count - 1.
 * @param[out] x x in pixels.
 * @param[out] y y in pixels.
 * @param[out] type Its type.
 * @return As cvbLandmarkListGetFaceLandmark().
 */
bool cvbLandmarkListGetPosition(CvbLandmarkListHandle list, int index, int* x, int* y, int* type);
/**
 * The radius of an iris landmark (type 2049).
 * @param list The list.
 * @param index 0 to count - 1.
 * @param[out] radius Pixels.
 * @param[out] type The landmark's type, written also when it is not an iris.
 * @return true on success; codes of the @ref frame, 1 for a null output or a
 *         landmark of another type, 3 for an index out of range.
 */
bool cvbLandmarkListGetRadius(CvbLandmarkListHandle list, int index, int* radius, int* type);
/**
 * The number of landmarks.
 * @param list The list.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbLandmarkListGetNumberOfLandmarks(CvbLandmarkListHandle list, int* count);
/**
 * The roll angle of the line through the eye centres (landmarks 193 and 194).
 * @param list The list.
 * @param[out] degrees Degrees, positive counter-clockwise in image
 *        coordinates.
 * @return true on success; codes of the @ref frame, 1 for a null output or a
 *         missing eye landmark.
 */
bool cvbLandmarkListGetRollAngle(CvbLandmarkListHandle list, float* degrees);
/**
 * The distance between the eye centres (landmarks 193 and 194).
 * @param list The list.
 * @param[out] pixels The distance in pixels.
 * @return true on success; codes of the @ref frame, 1 for a null output or a
 *         missing eye landmark.
 */
bool cvbLandmarkListGetEyeDistance(CvbLandmarkListHandle list, float* pixels);

/** @} */

/* ---- Regions of interest ---- */
/** @defgroup rois Regions of interest
 * Rectangles in an image.
 * @{ */

/**
 * A new region of interest (all values 0).
 * @return The region, owned by the caller (cvbDestroyRoi()); null when it
 *         cannot be made.
 */
CvbRoiHandle cvbCreateRoi(void);
/**
 * Sets the region's left edge (not checked).
 * @param roi The region.
 * @param value Pixels.
 * @return true on success; codes of the @ref frame.
 */
bool cvbRoiSetLeft(CvbRoiHandle roi, int value);
/**
 * Sets the region's top edge (not checked).
 * @param roi The region.
 * @param value Pixels.
 * @return true on success; codes of the @ref frame.
 */
bool cvbRoiSetTop(CvbRoiHandle roi, int value);
/**
 * Sets the region's width (kept as an unsigned number; not checked).
 * @param roi The region.
 * @param value Pixels.
 * @return true on success; codes of the @ref frame.
 */
bool cvbRoiSetWidth(CvbRoiHandle roi, int value);
/**
 * Sets the region's height (kept as an unsigned number; not checked).
 * @param roi The region.
 * @param value Pixels.
 * @return true on success; codes of the @ref frame.
 */
bool cvbRoiSetHeight(CvbRoiHandle roi, int value);
/**
 * The region's left edge.
 * @param roi The region.
 * @param[out] value Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbRoiGetLeft(CvbRoiHandle roi, int* value);
/**
 * The region's top edge.
 * @param roi The region.
 * @param[out] value Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbRoiGetTop(CvbRoiHandle roi, int* value);
/**
 * The region's width.
 * @param roi The region.
 * @param[out] value Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbRoiGetWidth(CvbRoiHandle roi, int* value);
/**
 * The region's height.
 * @param roi The region.
 * @param[out] value Pixels.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbRoiGetHeight(CvbRoiHandle roi, int* value);

/** @} */

/* ---- Fingerprint positions ----
 * The box of one finger in a slap image, four corners (x, y) in order, and
 * the finger's instance; a new position has all corners (0, 0) and instance
 * 100 (finger unknown). */
/** @defgroup positions Fingerprint positions
 * The box of one finger in a slap image and its instance.
 * @{ */

/**
 * A new fingerprint position: all corners (0, 0), instance 100 (finger
 * unknown).
 * @return The position, owned by the caller (cvbDestroyFingerprintPosition());
 *         null when it cannot be made.
 */
CvbFingerprintPositionHandle cvbCreateFingerprintPosition(void);
/**
 * Sets the four corners of a finger's box, in order, and its instance.
 * @param position The position.
 * @param x1 x of corner 1.
 * @param y1 y of corner 1.
 * @param x2 x of corner 2.
 * @param y2 y of corner 2.
 * @param x3 x of corner 3.
 * @param y3 y of corner 3.
 * @param x4 x of corner 4.
 * @param y4 y of corner 4.
 * @param instance The finger (CVB_INSTANCE_FINGER_...); not checked.
 * @return true on success; codes of the @ref frame.
 */
bool cvbFingerprintPositionSetPosition(CvbFingerprintPositionHandle position, int x1, int y1, int x2, int y2, int x3,
                                       int y3, int x4, int y4, int instance);
/**
 * The four corners and the instance of a finger's box.
 * @param position The position.
 * @param[out] x1 x of corner 1.
 * @param[out] y1 y of corner 1.
 * @param[out] x2 x of corner 2.
 * @param[out] y2 y of corner 2.
 * @param[out] x3 x of corner 3.
 * @param[out] y3 y of corner 3.
 * @param[out] x4 x of corner 4.
 * @param[out] y4 y of corner 4.
 * @param[out] instance The finger.
 * @return true on success; codes of the @ref frame, 1 when any output is null.
 */
bool cvbFingerprintPositionGetPosition(CvbFingerprintPositionHandle position, int* x1, int* y1, int* x2, int* y2,
                                       int* x3, int* y3, int* x4, int* y4, int* instance);

/** @} */

/* ---- Fingerprint segmentor ----
 * Cuts slap images (up to four fingers) into single finger images and checks
 * a finger image's quality; settings come from the image descriptor (DPI,
 * slap algorithm: 0 manual, other values automatic, rotation tolerance,
 * instance, impression type, quality profile), the quality result goes to
 * the descriptor. A failed segmentation or check returns false with code 0
 * and the report in the error text. */
/** @defgroup segmentor Fingerprint segmentor
 * Slap images cut into single finger images; finger image quality checks.
 * @{ */

/**
 * A new fingerprint segmentor; cvbFingerprintSegmentorInit() readies it.
 * @return The segmentor, owned by the caller (cvbDestroyFingerprintSegmentor());
 *         null when it cannot be made.
 */
CvbFingerprintSegmentorHandle cvbCreateFingerprintSegmentor(void);
/**
 * Releases the caller's reference to a segmentor and clears the variable.
 * @param[in,out] handle The caller's variable.
 * @return true, also for a variable holding null; false, nothing changed, for
 *         a null @p handle, a destroyed handle, a reference copy or a handle of
 *         another kind (code 2 recorded in it).
 * @par Threads
 * Any thread (see @ref threads).
 */
bool cvbDestroyFingerprintSegmentor(CvbFingerprintSegmentorHandle* handle);
/**
 * Readies the segmentor: reads the fingerprint quality settings named by
 * FINGERPRINT_TEMPLATE_GENERATION/QualityIniFile in the configuration. May be
 * called again.
 * @param segmentor The segmentor.
 * @return true on success; codes of the @ref frame, the framework's code when
 *         the configuration cannot be read.
 */
bool cvbFingerprintSegmentorInit(CvbFingerprintSegmentorHandle segmentor);
/**
 * Cuts a slap image (up to four fingers) into single finger images. The
 * descriptor gives the DPI, the slap algorithm (0 manual, any other value
 * automatic), rotation tolerance, instance, impression type and quality
 * profile. Manual segmentation cuts *fingerCount fingers at the boxes of the
 * positions; automatic segmentation finds the fingers, sets *fingerCount,
 * fills their positions, the per-finger values and the two results, and puts
 * the slap's rotation angle (confidence 2) and a new quality into the
 * descriptor.
 * @param segmentor An initialised segmentor.
 * @param slapImage The slap image, 8-bit.
 * @param descriptor The slap's descriptor; changed (a reference copy is
 *        refused, code 5).
 * @param[in,out] fingerCount Manual: 1 to 4 fingers to cut. Automatic: the
 *        fingers found.
 * @param positions Four position handles (manual: at least *fingerCount);
 *        the caller keeps them.
 * @param images Four image handles (manual: at least *fingerCount), owned by
 *        the caller, that receive the finger images in place; none may be a
 *        reference copy (code 5).
 * @param targetResolution DPI of the finger images, above 0.
 * @param[out] firstResult Automatic: the locator's first result.
 * @param[out] secondResult Automatic: the locator's second result.
 * @param[out] perFinger Automatic: four ints, one value per finger found.
 * @param valueCount 0 to 4 instances in @p values.
 * @param values Instance codes of fingers known to be missing (automatic).
 * @return true when the fingers were cut. False with code 0 and the report
 *         ("Manual segmentation failed." or "Automatic segmentation failed."
 *         and "Error Msg: ...") in the error text when the locator fails;
 *         codes of the @ref frame, 1 for a null output, a DPI or target
 *         resolution of 0 or less, a finger count or value count out of range
 *         or an image that is not 8-bit, 2 for a missing position or image
 *         handle.
 */
bool cvbFingerprintSegmentorSegment(CvbFingerprintSegmentorHandle segmentor, CvbImageHandle slapImage,
                                    CvbImageDescriptorHandle descriptor, int* fingerCount,
                                    CvbFingerprintPositionHandle* positions, CvbImageHandle* images,
                                    int targetResolution, int* firstResult, int* secondResult, int* perFinger,
                                    int valueCount, const int* values);
/**
 * Checks one finger image with the descriptor's quality profile and puts a new
 * quality into the descriptor.
 * @param segmentor An initialised segmentor.
 * @param image The finger image, 8-bit, at the descriptor's DPI.
 * @param descriptor Its descriptor; changed (a reference copy is refused,
 *        code 5).
 * @return true when the check ran; false with code 0 and "Quality check
 *         failed." and the report in the error text when the locator fails;
 *         codes of the @ref frame, 1 for an image that is not 8-bit.
 */
bool cvbFingerprintSegmentorCheckQuality(CvbFingerprintSegmentorHandle segmentor, CvbImageHandle image,
                                         CvbImageDescriptorHandle descriptor);

/** @} */

/* ---- Image descriptors ---- */
/** @defgroup descriptors Image descriptors
 * What is known of one image and what template creation found; descriptor lists.
 * @{ */

/**
 * A new image descriptor: modality 0, instance 0, quality profile 0, DPI 0,
 * impression 0, status 1 (not processed), landmark modification on, at most
 * 250 minutiae, rotation tolerance 181, slap algorithm 1 (automatic).
 * @return The descriptor, owned by the caller (cvbDestroyImageDescriptor());
 *         null when it cannot be made.
 */
CvbImageDescriptorHandle cvbCreateImageDescriptor(void);
/**
 * Sets the image's modality (not checked).
 * @param descriptor The descriptor.
 * @param value The modality (CVB_MODALITY_...).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetModality(CvbImageDescriptorHandle descriptor, int value);
/**
 * The image's modality.
 * @param descriptor The descriptor.
 * @param[out] value The modality.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetModality(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the image's instance (not checked).
 * @param descriptor The descriptor.
 * @param value The instance (CVB_INSTANCE_...).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetInstance(CvbImageDescriptorHandle descriptor, int value);
/**
 * The image's instance.
 * @param descriptor The descriptor.
 * @param[out] value The instance.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetInstance(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the image's quality profile.
 * @param descriptor The descriptor.
 * @param value The quality profile (CVB_QUALITY_PROFILE_...: 0 to 5, 20 to
 *        23, 30 to 34, 100, 200 and 201).
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         3 for a value that is none of the profiles ("Quality profile 6 is
 *         not defined: ...").
 */
bool cvbImageDescriptorSetQualityProfile(CvbImageDescriptorHandle descriptor, int value);
/**
 * The image's quality profile.
 * @param descriptor The descriptor.
 * @param[out] value The quality profile.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetQualityProfile(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the image's resolution (not checked).
 * @param descriptor The descriptor.
 * @param value The resolution (dots per inch; the segmentor and the fingerprint template creators need it above 0).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetDPI(CvbImageDescriptorHandle descriptor, int value);
/**
 * The image's resolution.
 * @param descriptor The descriptor.
 * @param[out] value The resolution.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetDPI(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the image's finger impression type (not checked).
 * @param descriptor The descriptor.
 * @param value The finger impression type (CVB_IMPRESSION_...).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetImpressionType(CvbImageDescriptorHandle descriptor, int value);
/**
 * The image's finger impression type.
 * @param descriptor The descriptor.
 * @param[out] value The finger impression type.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetImpressionType(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the descriptor's landmark-modification flag (read by template
 * creation; default on).
 * @param descriptor The descriptor.
 * @param value Its low byte: 0 off, any other value on.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetEnableLandmarkModification(CvbImageDescriptorHandle descriptor, int value);
/**
 * The descriptor's landmark-modification flag.
 * @param descriptor The descriptor.
 * @param[out] value The setting.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetEnableLandmarkModification(CvbImageDescriptorHandle descriptor, bool* value);
/**
 * The outcome of template creation for the image (CVB_STATUS_...).
 * @param descriptor The descriptor.
 * @param[out] value 0 new, 1 not processed, 2 failed, 3 quality not passed,
 *        4 processed.
 * @return true on success; codes of the @ref frame, 1 for a null @p value.
 */
bool cvbImageDescriptorGetStatus(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the algorithms template creation makes for this image, replacing
 * the list; an empty list takes the creator's.
 * @param descriptor The descriptor.
 * @param algorithms count algorithm numbers (copied), or null with count 0.
 * @param count Their number.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a list with a count of 0 or less or a null list with a count.
 */
bool cvbImageDescriptorSetAlgorithms(CvbImageDescriptorHandle descriptor, const int* algorithms, int count);
/**
 * The algorithms set for this image.
 * @param descriptor The descriptor.
 * @param[out] algorithms The descriptor's own array, valid until the next set
 *        or its end; null when the list is empty.
 * @param[out] count Their number.
 * @return true on success; codes of the @ref frame, 1 for a null output.
 */
bool cvbImageDescriptorGetAlgorithms(CvbImageDescriptorHandle descriptor, const int** algorithms, int* count);
/**
 * Sets the image's name (copied).
 * @param descriptor The descriptor.
 * @param name The name.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p name.
 */
bool cvbImageDescriptorSetName(CvbImageDescriptorHandle descriptor, const char* name);
/**
 * The image's name, written into a blob the caller holds.
 * @param descriptor The descriptor.
 * @param[in] blob The caller's variable holding a live blob, which is filled
 *        in place.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, 2
 *         when the variable holds no live blob.
 */
bool cvbImageDescriptorGetName(CvbImageDescriptorHandle descriptor, CvbBlobHandle* blob);
/**
 * Sets the largest number of minutiae a finger template keeps. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param value The number.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetMaxMinutiaCount(CvbImageDescriptorHandle descriptor, int value);
/**
 * The largest number of minutiae a finger template keeps. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param[out] value The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p value or
 *         a modality other than 2.
 */
bool cvbImageDescriptorGetMaxMinutiaCount(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param angle Degrees.
 * @param confidence The confidence (the segmentor sets 2).
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetFingerRotationAngle(CvbImageDescriptorHandle descriptor, int angle, int confidence);
/**
 * The finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param[out] angle Degrees.
 * @param[out] confidence The confidence.
 * @return true on success; codes of the @ref frame, 1 for a null output or a
 *         modality other than 2.
 */
bool cvbImageDescriptorGetFingerRotationAngle(CvbImageDescriptorHandle descriptor, int* angle, int* confidence);
/**
 * Sets the finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2). The same as
 * cvbImageDescriptorSetFingerRotationAngle().
 * @param descriptor The descriptor.
 * @param angle Degrees.
 * @param confidence The confidence (the segmentor sets 2).
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptor, int angle, int confidence);
/**
 * The finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2). The same as
 * cvbImageDescriptorGetFingerRotationAngle().
 * @param descriptor The descriptor.
 * @param[out] angle Degrees.
 * @param[out] confidence The confidence.
 * @return true on success; codes of the @ref frame, 1 for a null output or a
 *         modality other than 2.
 */
bool cvbImageDescriptorGetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptor, int* angle, int* confidence);
/**
 * Sets the rotation the segmentor and the finger templates tolerate
 * (default 181). Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param value Degrees.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetFingerRotationTolerance(CvbImageDescriptorHandle descriptor, int value);
/**
 * The rotation tolerance. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param[out] value Degrees.
 * @return true on success; codes of the @ref frame, 1 for a null @p value or
 *         a modality other than 2.
 */
bool cvbImageDescriptorGetFingerRotationTolerance(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets the rotation the segmentor and the finger templates tolerate
 * (default 181). Fingerprint descriptors only (modality 2). The same as
 * cvbImageDescriptorSetFingerRotationTolerance().
 * @param descriptor The descriptor.
 * @param value Degrees.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptor, int value);
/**
 * The rotation tolerance. Fingerprint descriptors only (modality 2). The same as
 * cvbImageDescriptorGetFingerRotationTolerance().
 * @param descriptor The descriptor.
 * @param[out] value Degrees.
 * @return true on success; codes of the @ref frame, 1 for a null @p value or
 *         a modality other than 2.
 */
bool cvbImageDescriptorGetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Sets how the segmentor cuts a slap: 0 manually at given boxes, any other
 * value automatically (default 1). Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param value The algorithm.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetSlapAlgorithm(CvbImageDescriptorHandle descriptor, int value);
/**
 * The slap algorithm. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param[out] value The algorithm.
 * @return true on success; codes of the @ref frame, 1 for a null @p value or
 *         a modality other than 2.
 */
bool cvbImageDescriptorGetSlapAlgorithm(CvbImageDescriptorHandle descriptor, int* value);
/**
 * Marks the finger as a young person's. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param value Its low byte: 0 no, any other value yes.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 2.
 */
bool cvbImageDescriptorSetYouthFlag(CvbImageDescriptorHandle descriptor, int value);
/**
 * Whether the finger is marked as a young person's. Fingerprint descriptors only (modality 2).
 * @param descriptor The descriptor.
 * @param[out] value The flag.
 * @return true on success; codes of the @ref frame, 1 for a null @p value or
 *         a modality other than 2.
 */
bool cvbImageDescriptorGetYouthFlag(CvbImageDescriptorHandle descriptor, bool* value);
/**
 * Sets whether template creation also makes the illumination-model image
 * and landmarks. Face descriptors only (modality 1).
 * @param descriptor The descriptor.
 * @param value Its low byte: 0 off, any other value on.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 1.
 */
bool cvbImageDescriptorEnableIlmDataCreation(CvbImageDescriptorHandle descriptor, int value);
/**
 * Sets the kind of ISO iris image template creation puts out. Iris
 * descriptors only (modality 3).
 * @param descriptor The descriptor.
 * @param value The image type.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 when the
 *         descriptor's modality is not 3.
 */
bool cvbImageDescriptorSetIrisOutputISOImageType(CvbImageDescriptorHandle descriptor, int value);
/**
 * Sets the manual landmarks: the descriptor keeps a copy.
 * @param descriptor The descriptor.
 * @param list The caller's variable holding the list; the caller keeps it.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p list, 2 when it holds no live list.
 */
bool cvbImageDescriptorSetManualLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
/**
 * The manual landmarks.
 * @param descriptor The descriptor.
 * @param[out] list The caller's variable: the handle it held is released and
 *        a reference copy of the descriptor's own (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p list, 17
 *         when none were set (the variable then empty).
 */
bool cvbImageDescriptorGetManualLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
/**
 * The landmarks template creation found.
 * @param descriptor The descriptor.
 * @param[in,out] list The caller's variable: a reference copy of the
 *        descriptor's own list replaces its handle; when there are none, a list
 *        the variable holds is emptied in place (a reference copy there is
 *        refused, code 5, and keeps its landmarks).
 * @return true on success, also when no landmarks were found; codes of the
 *         @ref frame, 1 for a null @p list.
 */
bool cvbImageDescriptorGetAutoLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
/**
 * The quality result of template creation, a segmentor or a standard image
 * creator.
 * @param descriptor The descriptor.
 * @param[out] quality The caller's variable: the handle it held is released and
 *        a reference copy of the descriptor's own (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p quality,
 *         2 when there is none (the variable then empty).
 */
bool cvbImageDescriptorGetQuality(CvbImageDescriptorHandle descriptor, CvbQualityHandle* quality);
/**
 * The illumination-model landmarks (cvbImageDescriptorEnableIlmDataCreation(),
 * cvbAlignedFaceImageGeneratorCreateAlignedFaceImage()).
 * @param descriptor The descriptor.
 * @param[out] list The caller's variable: the handle it held is released and
 *        a reference copy of the descriptor's own (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p list, 2
 *         when there are none (the variable then empty).
 */
bool cvbImageDescriptorGetIlmLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
/**
 * The illumination-model image.
 * @param descriptor The descriptor.
 * @param[out] image The caller's variable: the handle it held is released and
 *        a reference copy of the descriptor's own (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p image, 2
 *         when there is none (the variable then empty).
 */
bool cvbImageDescriptorGetIlmImage(CvbImageDescriptorHandle descriptor, CvbImageHandle* image);
/**
 * The ISO iris image template creation put out.
 * @param descriptor The descriptor.
 * @param[out] image The caller's variable: the handle it held is released and
 *        a reference copy of the descriptor's image put there; left alone when
 *        there is none.
 * @return true on success; codes of the @ref frame, 1 for a null @p image,
 *         105 when there is none.
 */
bool cvbImageDescriptorGetIrisOutputISOImage(CvbImageDescriptorHandle descriptor, CvbImageHandle* image);
/**
 * Sets the native finger template (algorithm 152) that goes with this image.
 * @param descriptor The descriptor.
 * @param blob The template bytes (copied).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbImageDescriptorSetRqMNativeTemplate(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob);
/**
 * As cvbImageDescriptorSetRqMNativeTemplate(), from a serialised template
 * block of algorithm 152 (its gallery data are kept).
 * @param descriptor The descriptor.
 * @param blob The block's bytes.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         400 for a block of another algorithm, the framework's code for bytes
 *         that are not a block.
 */
bool cvbImageDescriptorSetRqMNativeTemplateBlock(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob);
/**
 * Sets the finger template in a standard format that goes with this image.
 * @param descriptor The descriptor.
 * @param blob The template bytes (copied).
 * @param standardType 0 to 3.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a type above 3.
 */
bool cvbImageDescriptorSetStandardTemplate(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob,
                                           unsigned standardType);

/**
 * A new, empty list of image descriptors; cvbTemplateCreatorFindMultipleFaces()
 * fills it.
 * @return The list, owned by the caller (cvbDestroyImageDescriptorList());
 *         null when it cannot be made.
 */
CvbImageDescriptorListHandle cvbCreateImageDescriptorList(void);
/**
 * The number of descriptors in the list.
 * @param list The list.
 * @param[out] size The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p size.
 */
bool cvbImageDescriptorListGetSize(CvbImageDescriptorListHandle list, int* size);
/**
 * Copies the descriptor at an index (landmarks, quality and images
 * included) into the caller's descriptor.
 * @param list The list.
 * @param index 0 to size - 1.
 * @param[in,out] descriptor The caller's variable; a null one receives a new
 *        descriptor owned by the caller, a live one is overwritten.
 * @return true on success; codes of the @ref frame, 1 for a null
 *         @p descriptor, 401 for an index out of range, 2 when the variable
 *         holds no live descriptor.
 */
bool cvbImageDescriptorListAt(CvbImageDescriptorListHandle list, int index, CvbImageDescriptorHandle* descriptor);

/** @} */

/* ---- Image collections ---- */
/** @defgroup collections Image collections
 * The samples (image and descriptor) of one template creation call.
 * @{ */

/**
 * A new, empty image collection: the samples (image and descriptor) one
 * template creation call works on, keyed by modality, instance and 128-bit
 * sample id.
 * @return The collection, owned by the caller (cvbDestroyImageCollection());
 *         null when it cannot be made.
 */
CvbImageCollectionHandle cvbCreateImageCollection(void);
/**
 * Files an image and its descriptor under a sample id (high half 0).
 * @param collection The collection.
 * @param sampleId The sample id.
 * @param[in,out] image The caller's variable holding the image; the collection
 *        takes the handle over and empties the variable.
 * @param[in,out] descriptor The caller's variable holding the image's
 *        descriptor, taken over the same way; its modality and instance key
 *        the sample.
 * @return true on success; codes of the @ref frame (5 for a reference copy
 *         of the collection, image or descriptor), 1 for a null variable or a
 *         key already in the collection, 2 when a variable holds no live
 *         handle of its kind. On failure the variables are left alone.
 */
bool cvbImageCollectionAddImage(CvbImageCollectionHandle collection, uint64_t sampleId, CvbImageHandle* image,
                                CvbImageDescriptorHandle* descriptor);
/**
 * Files an image and its descriptor under a 128-bit sample id.
 * @param collection The collection.
 * @param sampleIdLow Low half of the sample id.
 * @param sampleIdHigh High half.
 * @param[in,out] image The caller's variable holding the image; the collection
 *        takes the handle over and empties the variable.
 * @param[in,out] descriptor The caller's variable holding the image's
 *        descriptor, taken over the same way; its modality and instance key
 *        the sample.
 * @return true on success; codes of the @ref frame (5 for a reference copy
 *         of the collection, image or descriptor), 1 for a null variable or a
 *         key already in the collection, 2 when a variable holds no live
 *         handle of its kind. On failure the variables are left alone.
 */
bool cvbImageCollectionAddImage128(CvbImageCollectionHandle collection, uint64_t sampleIdLow,
                                   uint64_t sampleIdHigh, CvbImageHandle* image,
                                   CvbImageDescriptorHandle* descriptor);
/**
 * Files a descriptor without an image (for a descriptor that carries a
 * template: cvbImageDescriptorSetRqMNativeTemplate() or
 * cvbImageDescriptorSetStandardTemplate()) under a sample id (high half 0).
 * @param collection The collection.
 * @param sampleId The sample id.
 * @param[in,out] descriptor The caller's variable holding the descriptor; the
 *        collection takes it over and empties the variable. Its modality and
 *        instance key the sample.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p descriptor or a key already in the collection, 2
 *         when the variable holds no live descriptor.
 */
bool cvbImageCollectionAddSample(CvbImageCollectionHandle collection, uint64_t sampleId,
                                 CvbImageDescriptorHandle* descriptor);
/**
 * As cvbImageCollectionAddSample(), under a 128-bit sample id.
 * @param collection The collection.
 * @param sampleIdLow Low half of the sample id.
 * @param sampleIdHigh High half.
 * @param[in,out] descriptor The caller's variable holding the descriptor; the
 *        collection takes it over and empties the variable. Its modality and
 *        instance key the sample.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p descriptor or a key already in the collection, 2
 *         when the variable holds no live descriptor.
 */
bool cvbImageCollectionAddSample128(CvbImageCollectionHandle collection, uint64_t sampleIdLow,
                                    uint64_t sampleIdHigh, CvbImageDescriptorHandle* descriptor);
/**
 * The image of a sample (sample id high half 0).
 * @param collection The collection.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param[out] image The caller's variable: the handle it held is released and
 *        a reference copy of the collection's (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p image or
 *         an unknown sample, 17 for a sample filed without an image.
 */
bool cvbImageCollectionGetImage(CvbImageCollectionHandle collection, int modality, int instance, uint64_t sampleId,
                                CvbImageHandle* image);
/**
 * The descriptor of a sample (sample id high half 0); after template
 * creation it holds the sample's status, landmarks, quality and error text.
 * @param collection The collection.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param[out] descriptor The caller's variable: the handle it held is released and
 *        a reference copy of the collection's (see @ref handles) put there.
 * @return true on success; codes of the @ref frame, 1 for a null
 *         @p descriptor or an unknown sample.
 */
bool cvbImageCollectionGetImageDescriptor(CvbImageCollectionHandle collection, int modality, int instance,
                                          uint64_t sampleId, CvbImageDescriptorHandle* descriptor);
/**
 * As cvbImageCollectionGetImageDescriptor(), for a 128-bit sample id.
 * @param collection The collection.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleIdLow Low half of the sample id.
 * @param sampleIdHigh High half.
 * @param[out] descriptor The caller's variable: the handle it held is released and
 *        a reference copy of the collection's (see @ref handles) put there.
 * @return As cvbImageCollectionGetImageDescriptor().
 */
bool cvbImageCollectionGetImageDescriptor128(CvbImageCollectionHandle collection, int modality, int instance,
                                             uint64_t sampleIdLow, uint64_t sampleIdHigh,
                                             CvbImageDescriptorHandle* descriptor);
/**
 * The key of the sample at an index, in the collection's order (modality,
 * instance, sample id).
 * @param collection The collection.
 * @param index 0 to size - 1.
 * @param[out] modality The modality.
 * @param[out] instance The instance.
 * @param[out] sampleId The low half of the sample id.
 * @return true on success; codes of the @ref frame, 1 for a null output or an
 *         index out of range (the outputs then 0).
 */
bool cvbImageCollectionGetSampleId(CvbImageCollectionHandle collection, int index, int* modality, int* instance,
                                   uint64_t* sampleId);
/**
 * As cvbImageCollectionGetSampleId(), with both halves of the sample id.
 * @param collection The collection.
 * @param index 0 to size - 1.
 * @param[out] modality The modality.
 * @param[out] instance The instance.
 * @param[out] sampleIdLow The low half.
 * @param[out] sampleIdHigh The high half, or null.
 * @return As cvbImageCollectionGetSampleId().
 */
bool cvbImageCollectionGetSampleId128(CvbImageCollectionHandle collection, int index, int* modality, int* instance,
                                      uint64_t* sampleIdLow, uint64_t* sampleIdHigh);
/**
 * The number of samples.
 * @param collection The collection.
 * @param[out] size The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p size.
 */
bool cvbImageCollectionGetSize(CvbImageCollectionHandle collection, int* size);
/**
 * The collection's status after template creation (CVB_STATUS_...; 1 once a
 * sample is added).
 * @param collection The collection.
 * @param[out] status The status.
 * @return true on success; codes of the @ref frame, 1 for a null @p status.
 */
bool cvbImageCollectionGetStatus(CvbImageCollectionHandle collection, int* status);
/**
 * The overall quality of one modality's samples: the lowest value among the
 * face or iris samples, the highest among the fingerprint samples, with that
 * sample's pass flag.
 * @param collection The collection.
 * @param modality 1 face, 2 fingerprint, 3 iris.
 * @param[out] quality The caller's variable: the handle it held is released
 *        and a reference copy of a quality the collection keeps put there
 *        (only its overall value and pass flag are set).
 * @return true on success; codes of the @ref frame, 1 for a null @p quality
 *         or another modality, 2 when no sample of the modality has a quality
 *         result.
 */
bool cvbImageCollectionGetModalityQuality(CvbImageCollectionHandle collection, int modality,
                                          CvbQualityHandle* quality);

/** @} */

/* ---- Quality ---- */
/** @defgroup quality Quality results
 * Overall and per-check outcomes of an image's quality checks.
 * @{ */

/**
 * The overall quality value and whether it passed.
 * @param quality The quality result.
 * @param[out] value The value.
 * @param[out] passed Whether it passed.
 * @return true on success; codes of the @ref frame, 1 for a null output.
 */
bool cvbQualityGetOverallQualityResult(CvbQualityHandle quality, float* value, bool* passed);
/**
 * The outcome of one quality check.
 * @param quality The quality result.
 * @param checkType The check type (the cvbQualityCheckType... texts).
 * @param[out] applied Whether the check ran.
 * @param[out] value Its value; 0 when it did not run.
 * @param[out] passed Whether it passed; false when it did not run.
 * @return true on success, also for a check that did not run; codes of the
 *         @ref frame, 1 for a null output.
 */
bool cvbQualityGetQualityResult(CvbQualityHandle quality, int checkType, bool* applied, float* value, bool* passed);
/**
 * As cvbQualityGetQualityResult(), with the check's first raw value.
 * @param quality The quality result.
 * @param checkType The check type.
 * @param[out] applied Whether the check ran.
 * @param[out] value Its value; 0 when it did not run.
 * @param[out] rawValue Its first raw value, 0 when it has none; may be null.
 * @param[out] passed Whether it passed.
 * @return As cvbQualityGetQualityResult().
 */
bool cvbQualityGetRawQualityResult(CvbQualityHandle quality, int checkType, bool* applied, float* value,
                                   float* rawValue, bool* passed);
/**
 * The number of applied quality checks.
 * @param quality The quality result.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbQualityGetNumberOfAppliedQualityChecks(CvbQualityHandle quality, int* count);
/**
 * The number of passed quality checks.
 * @param quality The quality result.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbQualityGetNumberOfPassedQualityChecks(CvbQualityHandle quality, int* count);
/**
 * The number of failed quality checks.
 * @param quality The quality result.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbQualityGetNumberOfFailedQualityChecks(CvbQualityHandle quality, int* count);
/**
 * The check at an index of the applied checks, with its value and outcome.
 * @param quality The quality result.
 * @param index 0 to cvbQualityGetNumberOfAppliedQualityChecks() - 1.
 * @param[out] checkType The check type.
 * @param[out] value Its value.
 * @param[out] passed Whether it passed.
 * @return true on success; codes of the @ref frame, 1 for a null output, 3 for
 *         an index out of range.
 */
bool cvbQualityGetAppliedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value,
                                       bool* passed);
/**
 * The check at an index of the passed checks, with its value.
 * @param quality The quality result.
 * @param index 0 to cvbQualityGetNumberOfPassedQualityChecks() - 1.
 * @param[out] checkType The check type.
 * @param[out] value Its value.
 * @return true on success; codes of the @ref frame, 1 for a null output, 3 for
 *         an index out of range.
 */
bool cvbQualityGetPassedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value);
/**
 * The check at an index of the failed checks, with its value.
 * @param quality The quality result.
 * @param index 0 to cvbQualityGetNumberOfFailedQualityChecks() - 1.
 * @param[out] checkType The check type.
 * @param[out] value Its value.
 * @return true on success; codes of the @ref frame, 1 for a null output, 3 for
 *         an index out of range.
 */
bool cvbQualityGetFailedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value);
/**
 * The quality result as XML text, written into a blob the caller holds.
 * @param quality The quality result.
 * @param[in] blob The caller's variable holding a live blob, filled in place.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, 2
 *         when it holds no live blob.
 */
bool cvbQualityGetXmlFormatedString(CvbQualityHandle quality, CvbBlobHandle* blob);
/**
 * The quality result as CSV text, written into a blob the caller holds.
 * @param quality The quality result.
 * @param withRawValues Not 0: the raw values too.
 * @param[in] blob The caller's variable holding a live blob, filled in place.
 * @return As cvbQualityGetXmlFormatedString().
 */
bool cvbQualityGetCsvFormatedString(CvbQualityHandle quality, int withRawValues, CvbBlobHandle* blob);
/**
 * A copy of the image the quality checks made, when they made one.
 * @param quality The quality result.
 * @param[out] image The caller's variable: the handle it held is released and
 *        a new image, owned by the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p image or
 *         when there is no quality image.
 */
bool cvbQualityGetImage(CvbQualityHandle quality, CvbImageHandle* image);
/**
 * Combines quality values into one; needs no handle and keeps no error
 * state.
 * @param selector 2: the largest of the values, 0 when all are 0 or less;
 *        other selectors are not supported.
 * @param values count values.
 * @param count Their number, above 0.
 * @param[out] overall The result; 0 for another selector.
 * @return true on success; false for a null @p values or @p overall, a count
 *         of 0 or less or a selector other than 2.
 * @par Threads
 * Any thread.
 */
bool cvbQualityGetOverall(int32_t selector, const float* values, int count, float* overall);

/** @} */

/* ---- Identity records ----
 * Modality, instance and algorithm take the enumeration values of the texts
 * above (modality 3 iris, algorithm 200 the iris algorithm). Sample ids are
 * 128-bit: the "128" forms take and give (low, high) halves, the others the
 * low half with a high half of 0. Creation type: 1 gallery, 2 probe, 3 both.
 * Checksums of passed bytes: 0 skips the check. Functions taking a
 * CvbBlobHandle* put a new blob into the variable (releasing the one held);
 * cvbIdRecordGetRawTemplateBlock fills the blob the variable holds. */
/** @defgroup records ID records
 * A person's samples and templates, their ids and serialised forms.
 * @{ */

/**
 * A new, empty ID record (person id 0, transaction id 0, no samples).
 * @return The record, owned by the caller (cvbDestroyIdRecord()); null when it
 *         cannot be made.
 */
CvbIdRecordHandle cvbCreateIdRecord(void);
/**
 * A deep copy of a record in a new handle.
 * @param source The record.
 * @return The copy, owned by the caller (cvbDestroyIdRecord()); null on the
 *         @ref frame "frame's" failures (recorded in @p source) or when it
 *         cannot be made.
 */
CvbIdRecordHandle cvbCopyIdRecord(CvbIdRecordHandle source);
/**
 * Replaces the record by one read from its serialised bytes.
 * @param record The record.
 * @param data The bytes (cvbIdRecordSerializeOut()).
 * @param size Their number, not negative.
 * @param checksum Their expected 64-bit checksum (cvbBlobCalculateChecksum()),
 *        or 0 to skip the check.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a null
 *         @p data or a negative size, 400 for a checksum that does not match,
 *         the framework's code for bytes that are not a record. On failure the
 *         record stays as it was.
 */
bool cvbIdRecordSerializeIn(CvbIdRecordHandle record, const void* data, int size, uint64_t checksum);
/**
 * The record's serialised bytes in a new blob.
 * @param record The record.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a null @p blob.
 */
bool cvbIdRecordSerializeOut(CvbIdRecordHandle record, CvbBlobHandle* blob);
/**
 * Replaces the record by one read from a file of its serialised bytes.
 * @param record The record.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a null
 *         @p fileName, the framework's code for a file that cannot be read or
 *         is not a record. On failure the record stays as it was.
 */
bool cvbIdRecordReadFromFile(CvbIdRecordHandle record, const char* fileName);
/**
 * Writes the record's serialised bytes to a file, replacing it.
 * @param record The record.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 1 for a null @p fileName, 400 when the
 *         file cannot be written.
 */
bool cvbIdRecordWriteToFile(CvbIdRecordHandle record, const char* fileName);
/**
 * Checks the record's consistency.
 * @param record The record.
 * @param[out] valid Whether it is consistent; false on failure.
 * @return true when the check ran; codes of the @ref frame, 1 for a null @p valid.
 */
bool cvbIdRecordValidate(CvbIdRecordHandle record, bool* valid);
/**
 * The record's XML description (the report of its validation) in a new blob.
 * @param record The record.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob.
 */
bool cvbIdRecordToXml(CvbIdRecordHandle record, CvbBlobHandle* blob);
/**
 * Replaces the feature data of every template block by random bytes (and
 * their checksums accordingly).
 * @param record The record.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbIdRecordRandomizeFeatures(CvbIdRecordHandle record);
/**
 * Gives the iris blocks (algorithm 200) both gallery and probe data: a
 * missing gallery part is the first half of the probe data, a missing probe
 * part the gallery data twice. Other blocks are left as they are.
 * @param record The record.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbIdRecordConvertToGalleryAndProbe(CvbIdRecordHandle record);

/**
 * Sets the person id.
 * @param record The record.
 * @param id The id.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbIdRecordSetPersonId(CvbIdRecordHandle record, uint64_t id);
/**
 * The person id.
 * @param record The record.
 * @param[out] id The id; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for a null @p id.
 */
bool cvbIdRecordGetPersonId(CvbIdRecordHandle record, uint64_t* id);
/**
 * Sets the person id from 32 bits: value, or value shifted left by 32 when
 * shift has bit 5 (32) set.
 * @param record The record.
 * @param value The 32 bits.
 * @param shift The shift flag.
 * @return As cvbIdRecordSetPersonId().
 */
bool cvbIdRecordSetPersonIdx32(CvbIdRecordHandle record, uint32_t value, int32_t shift);
/**
 * Sets the transaction id, the record's key in a gallery.
 * @param record The record.
 * @param id The id.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbIdRecordSetTransactionId(CvbIdRecordHandle record, uint64_t id);
/**
 * The transaction id.
 * @param record The record.
 * @param[out] id The id; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for a null @p id.
 */
bool cvbIdRecordGetTransactionId(CvbIdRecordHandle record, uint64_t* id);
/**
 * Sets the transaction id from 32 bits, as cvbIdRecordSetPersonIdx32().
 * @param record The record.
 * @param value The 32 bits.
 * @param shift The shift flag (bit 5).
 * @return As cvbIdRecordSetTransactionId().
 */
bool cvbIdRecordSetTransactionIdx32(CvbIdRecordHandle record, uint32_t value, int32_t shift);
/**
 * The record's 32-bit checksum.
 * @param record The record.
 * @param[out] checksum The checksum; written only on success.
 * @return true on success; codes of the @ref frame, 1 for a null @p checksum.
 */
bool cvbIdRecordGetChecksum(CvbIdRecordHandle record, uint32_t* checksum);
/**
 * The record's 32-bit checksum, as cvbIdRecordGetChecksum().
 * @param record The record.
 * @param[out] checksum The checksum; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for a null @p checksum.
 */
bool cvbIdRecordChecksum(CvbIdRecordHandle record, uint32_t* checksum);
/**
 * The length of the record's string identifier (SID).
 * @param record The record.
 * @param[out] size Bytes.
 * @return true on success; codes of the @ref frame, 1 for a null @p size.
 */
bool cvbIdRecordGetSIDSize(CvbIdRecordHandle record, int* size);
/**
 * Copies the record's string identifier (no terminating zero).
 * @param record The record.
 * @param buffer At least *size bytes; may be null for an empty SID.
 * @param[in,out] size In the buffer's capacity, out the SID's length.
 * @return true on success; codes of the @ref frame, 1 for a null @p size or a null buffer for
 *         a non-empty SID, 401 for a buffer smaller than the SID.
 */
bool cvbIdRecordGetSID(CvbIdRecordHandle record, char* buffer, int* size);
/**
 * Sets the record's string identifier (copied). A gallery keeps SIDs of up to
 * cvbTemplateMatcherGetSIDSize() bytes (64 shipped): cvbTemplateMatcherAdd()
 * refuses a record with a longer one.
 * @param record The record.
 * @param data length bytes; may be null when length is 0.
 * @param length 0 to 65535.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a length out
 *         of range or null data with a length.
 */
bool cvbIdRecordSetSID(CvbIdRecordHandle record, const char* data, int length);

/**
 * Whether the record holds samples of a modality and instance.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param[out] exists The answer.
 * @return true on success; codes of the @ref frame, 1 for a null @p exists.
 */
bool cvbIdRecordExistBioRecord(CvbIdRecordHandle record, int modality, int instance, bool* exists);
/**
 * The number of samples of a modality and instance.
 * @param record The record.
 * @param modality The modality; 65535 with instance 65535 counts all samples.
 * @param instance The instance; 65535 counts every instance of the modality.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbIdRecordGetNumberOfSamples(CvbIdRecordHandle record, int modality, int instance, int* count);
/**
 * The sample id of the sample at an index of a modality and instance.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param index 0 to the number of samples - 1.
 * @param[out] low The low half; 0 on failure.
 * @param[out] high The high half; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for a null output, 402 when there is no
 *         such sample (also written to the error channel).
 */
bool cvbIdRecordGetSampleIdByIndex128(CvbIdRecordHandle record, int modality, int instance, unsigned index,
                                      uint64_t* low, uint64_t* high);
/**
 * As cvbIdRecordGetSampleIdByIndex128(), the low half only.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param index 0 to the number of samples - 1.
 * @param[out] sampleId The low half.
 * @return As cvbIdRecordGetSampleIdByIndex128().
 */
bool cvbIdRecordGetSampleIdByIndex(CvbIdRecordHandle record, int modality, int instance, unsigned index,
                                   uint64_t* sampleId);
/**
 * Whether a sample holds a template block of an algorithm.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id (high half 0).
 * @param algorithm The algorithm (CVB_ALGORITHM_...).
 * @param[out] exists The answer; false on failure.
 * @return true on success, also for an unknown sample; codes of the @ref frame, 1 for a null
 *         @p exists.
 */
bool cvbIdRecordExistAlgorithmOfSampleId(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                         int algorithm, bool* exists);
/**
 * Whether a sample's template is of a creation type.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param low Low half of the sample id.
 * @param high High half.
 * @param type 1 gallery, 2 probe, 3 both.
 * @param[out] isType The answer; false on failure.
 * @return true on success; codes of the @ref frame, 1 for a null @p isType or another type,
 *         401 for an unknown sample.
 */
bool cvbIdRecordIsRequestedTemplateCreationType128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                                   uint64_t high, int type, bool* isType);
/**
 * As cvbIdRecordIsRequestedTemplateCreationType128(), sample id high half 0.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param type 1 gallery, 2 probe, 3 both.
 * @param[out] isType The answer.
 * @return As cvbIdRecordIsRequestedTemplateCreationType128().
 */
bool cvbIdRecordIsTemplateCreationType(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                       int type, bool* isType);
/**
 * The creation type of a sample's template.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param low Low half of the sample id.
 * @param high High half.
 * @param[out] type 1 gallery, 2 probe, 3 both.
 * @return true on success; codes of the @ref frame, 1 for a null @p type or a template with
 *         neither gallery nor probe data, 401 for an unknown sample.
 */
bool cvbIdRecordGetSampleTemplateCreationType128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                                 uint64_t high, int* type);
/**
 * As cvbIdRecordGetSampleTemplateCreationType128(), sample id high half 0.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param[out] type 1 gallery, 2 probe, 3 both.
 * @return As cvbIdRecordGetSampleTemplateCreationType128().
 */
bool cvbIdRecordGetSampleTemplateCreationType(CvbIdRecordHandle record, int modality, int instance,
                                              uint64_t sampleId, int* type);
/**
 * The quality stored with a sample's template.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id (high half 0).
 * @param[out] quality The quality.
 * @return true on success; codes of the @ref frame, 1 for a null @p quality, 401 for an
 *         unknown sample.
 */
bool cvbIdRecordGetSampleQuality(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                 float* quality);
/**
 * The finger impression type stored with a sample's template
 * (CVB_IMPRESSION_...).
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id (high half 0).
 * @param[out] impression The impression type.
 * @return true on success; codes of the @ref frame, 1 for a null @p impression, 401 for an
 *         unknown sample.
 */
bool cvbIdRecordGetSampleFingerImpression(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                          int* impression);

/**
 * One sample's template (all its blocks) serialised into a new blob.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param low Low half of the sample id.
 * @param high High half.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, 401 for an unknown
 *         sample (the variable then empty).
 */
bool cvbIdRecordGetSerializedSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                       uint64_t high, CvbBlobHandle* blob);
/**
 * As cvbIdRecordGetSerializedSample128(), sample id high half 0.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return As cvbIdRecordGetSerializedSample128().
 */
bool cvbIdRecordGetSerializedSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    CvbBlobHandle* blob);
/**
 * Adds a sample from its serialised bytes; the sample gets the passed id,
 * whatever id the bytes carry.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param low Low half of the sample id.
 * @param high High half.
 * @param data The bytes (cvbIdRecordGetSerializedSample128()).
 * @param size Their number, not negative.
 * @param checksum Their expected 64-bit checksum, or 0 to skip the check.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a null
 *         @p data or a negative size, 400 for a checksum that does not match,
 *         the framework's code for bytes that are not a sample or a sample the
 *         record cannot take.
 */
bool cvbIdRecordAddSerializedSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                       uint64_t high, const void* data, int size, uint64_t checksum);
/**
 * As cvbIdRecordAddSerializedSample128(), sample id high half 0.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param data The bytes.
 * @param size Their number, not negative.
 * @param checksum Their expected checksum, or 0.
 * @return As cvbIdRecordAddSerializedSample128().
 */
bool cvbIdRecordAddSerializedSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    const void* data, int size, uint64_t checksum);
/**
 * Removes a sample and its templates.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param low Low half of the sample id.
 * @param high High half.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 401 when there is
 *         no such sample.
 */
bool cvbIdRecordDeleteSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low, uint64_t high);
/**
 * As cvbIdRecordDeleteSample128(), sample id high half 0.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @return As cvbIdRecordDeleteSample128().
 */
bool cvbIdRecordDeleteSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId);

/**
 * Adds a template block of one algorithm to a sample (sample id high half 0),
 * from the block's serialised bytes.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param algorithm The block's algorithm; must be the one the bytes carry.
 * @param data The bytes (cvbIdRecordGetSerializedTemplateBlock()).
 * @param size Their number, not negative.
 * @param checksum Their expected 64-bit checksum, or 0 to skip the check.
 * @return true on success; codes of the @ref frame (5 for a reference copy), 1 for a null
 *         @p data or a negative size, 400 for a checksum that does not match or
 *         another algorithm in the bytes, the framework's code for bytes that
 *         are not a block.
 */
bool cvbIdRecordAddSerializedTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                           int algorithm, const void* data, int size, uint64_t checksum);
/**
 * One template block of a sample (sample id high half 0), serialised into a
 * new blob.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param algorithm The block's algorithm.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob or when there is no
 *         such block (the variable then empty).
 */
bool cvbIdRecordGetSerializedTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                           int algorithm, CvbBlobHandle* blob);
/**
 * Adds a template block made from raw template data to a sample (sample id
 * high half 0). Iris gallery data (modality 3, algorithm 200) are the first 512
 * bytes of a 512- or 1024-byte blob, iris probe data a 1024-byte blob; other
 * blocks keep the whole blob.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param algorithm The algorithm.
 * @param type 1 gallery data, 2 probe data.
 * @param blob The data (copied).
 * @return true on success; codes of the @ref frame, 1 for another type or an iris blob of
 *         another length, 5 for a reference copy, the framework's code when the
 *         record cannot take the block.
 */
bool cvbIdRecordAddRawTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    int algorithm, int type, CvbBlobHandle blob);
/**
 * The raw gallery or probe data of a template block (sample id high half 0),
 * written into a blob the caller holds; older iris layouts come back in the
 * current one.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param algorithm The block's algorithm.
 * @param type 1 gallery data, 2 probe data.
 * @param[in] blob The caller's variable holding a live blob, filled in place.
 * @return true on success; codes of the @ref frame, 1 for a null or empty @p blob, no such
 *         block or another type, 2 when the variable holds no live blob, 511
 *         for a block without data of that type.
 */
bool cvbIdRecordGetRawTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    int algorithm, int type, CvbBlobHandle* blob);
/**
 * The gallery or probe features of a template block (sample id high half 0)
 * in a new blob, as stored.
 * @param record The record.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id.
 * @param algorithm The block's algorithm.
 * @param type 1 gallery, 2 probe.
 * @param[out] blob The caller's variable: the blob it held is released (a
 *        reference copy there is refused, code 5) and a new blob, owned by the
 *        caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, no such block,
 *         another type or a block without features of that type (the variable
 *         then empty).
 */
bool cvbIdRecordGetTemplateBlockFeatures(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                         int algorithm, int type, CvbBlobHandle* blob);

/** @} */

/* ---- Result lists ----
 * The candidates of an identification, by index from 0 in the matcher's
 * order; an index at or above the count fails with code 1. The score
 * functions answer modality or instance 0 with false and code 0. Sample id 0
 * selects a bio result as a whole. */
/** @defgroup results Result lists
 * The candidates of an identification or verification and their scores.
 * @{ */

/**
 * A new, empty result list for cvbTemplateMatcherIdentify() or
 * cvbVerifierVerify(). Candidates are read by index from 0 in the matcher's
 * order; an index at or above the count fails with code 1 (written to the
 * error channel too).
 * @return The list, owned by the caller (cvbDestroyResultList()); null when it
 *         cannot be made.
 */
CvbResultListHandle cvbCreateResultList(void);
/**
 * The number of candidates.
 * @param list The result list.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbResultListNumberResults(CvbResultListHandle list, int* count);
/**
 * The length of a candidate's string identifier.
 * @param list The result list.
 * @param index The candidate.
 * @param[out] size Bytes.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p size.
 */
bool cvbResultListGetSIDSize(CvbResultListHandle list, unsigned index, int* size);
/**
 * Copies the first bytes of a candidate's string identifier (no terminating
 * zero).
 * @param list The result list.
 * @param index The candidate.
 * @param buffer Room for min(*count, SID length) bytes; may be null when that
 *        is 0.
 * @param count Points at the number of bytes wanted; not written.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range, a null or negative count or a null buffer for bytes to copy.
 */
bool cvbResultListGetSID(CvbResultListHandle list, unsigned index, char* buffer, const int* count);
/**
 * A candidate's person and transaction id.
 * @param list The result list.
 * @param index The candidate.
 * @param[out] personId The person id.
 * @param[out] transactionId The transaction id.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null output.
 */
bool cvbResultListGetIds(CvbResultListHandle list, unsigned index, uint64_t* personId, uint64_t* transactionId);
/**
 * A candidate's fused score.
 * @param list The result list.
 * @param index The candidate.
 * @param unused Not read.
 * @param[out] score The score.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p score.
 */
bool cvbResultListGetScore(CvbResultListHandle list, unsigned index, int unused, float* score);
/**
 * A candidate's best sample score for a modality and instance, and that
 * sample's id.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality; 0 gives false with code 0.
 * @param instance The instance; 0 gives false with code 0.
 * @param[out] sampleId The best sample's id (low half); 0 on failure.
 * @param[out] score Its score; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null output.
 */
bool cvbResultListGetBestSampleScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                     uint64_t* sampleId, float* score);
/**
 * The number of instances of a modality a candidate has results for.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p count.
 */
bool cvbResultListNumberInstances(CvbResultListHandle list, unsigned index, int modality, int* count);
/**
 * The instance at a position of a candidate's instances of a modality.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality.
 * @param position 0 to cvbResultListNumberInstances() - 1.
 * @param[out] instance The instance.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p instance, the framework's code for a position out
 *         of range.
 */
bool cvbResultListGetInstance(CvbResultListHandle list, unsigned index, int modality, unsigned position,
                              int* instance);
/**
 * The number of samples of a modality and instance a candidate has results
 * for; 0 when it has none.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality.
 * @param instance The instance.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p count.
 */
bool cvbResultListNumberSamples(CvbResultListHandle list, unsigned index, int modality, int instance, int* count);
/**
 * The id of the sample at a position of a candidate's samples of a modality
 * and instance.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality.
 * @param instance The instance.
 * @param position 0 to cvbResultListNumberSamples() - 1.
 * @param[out] low The low half; 0 on failure.
 * @param[out] high The high half; 0 on failure.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null output, the framework's code for a modality,
 *         instance or position without results.
 */
bool cvbResultListGetSampleId128(CvbResultListHandle list, unsigned index, int modality, int instance,
                                 unsigned position, uint64_t* low, uint64_t* high);
/**
 * As cvbResultListGetSampleId128(), the low half only.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality.
 * @param instance The instance.
 * @param position 0 to cvbResultListNumberSamples() - 1.
 * @param[out] sampleId The low half.
 * @return As cvbResultListGetSampleId128().
 */
bool cvbResultListGetSampleId(CvbResultListHandle list, unsigned index, int modality, int instance,
                              unsigned position, uint64_t* sampleId);
/**
 * A candidate's fused score for a modality, instance and sample.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality; 0 gives false with code 0.
 * @param instance The instance; 0 gives false with code 0.
 * @param sampleId The sample id (low half); 0 selects the bio result as a
 *        whole.
 * @param[out] score The score.
 * @return As cvbResultListGetAlgorithmScore().
 */
bool cvbResultListGetSampleScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                 uint64_t sampleId, float* score);
/**
 * A candidate's score of one algorithm for a modality, instance and sample.
 * @param list The result list.
 * @param index The candidate.
 * @param modality The modality; 0 gives false with code 0.
 * @param instance The instance; 0 gives false with code 0.
 * @param sampleId The sample id (low half); 0 selects the bio result as a
 *        whole.
 * @param algorithm The algorithm; 255 the fused score.
 * @param[out] score The score.
 * @return true on success; codes of the @ref frame, 1 for an index out of
 *         range or a null @p score.
 */
bool cvbResultListGetAlgorithmScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                    uint64_t sampleId, int algorithm, float* score);
/**
 * The candidates as XML text ("<results>", one idRecord element per
 * candidate, "</results>"), written into a blob the caller holds.
 * @param list The result list.
 * @param blob A live blob, filled in place.
 * @return true on success; codes of the @ref frame (2 for a missing @p blob).
 */
bool cvbResultListToString(CvbResultListHandle list, CvbBlobHandle blob);
/**
 * The candidates as CSV text: a header line, then per candidate the person
 * id, transaction id, fused score and eleven (modality, instance, algorithm)
 * scores, each followed by ", ". Written into a blob the caller holds.
 * @param list The result list.
 * @param blob A live blob, filled in place.
 * @return true on success; codes of the @ref frame (2 for a missing @p blob).
 */
bool cvbResultListToCsvString(CvbResultListHandle list, CvbBlobHandle blob);
/**
 * The miss-analysis text of the identification that filled the list
 * (cvbProbeDescriptorEnableMissanalysis()); empty when none ran. Written into
 * a blob the caller holds.
 * @param list The result list.
 * @param blob A live blob, filled in place.
 * @return true on success; codes of the @ref frame (2 for a missing @p blob).
 */
bool cvbProbeAnalysisGetXmlFormatedResultString(CvbResultListHandle list, CvbBlobHandle blob);

/** @} */

/* ---- Query attributes and gallery file callbacks (process-wide; set once
 * at start-up, before galleries are opened or queries made) ---- */
/** @defgroup process Query size and gallery file callbacks
 * Process-wide settings, made once at start-up.
 * @{ */

/**
 * Sets the number of query attributes per gallery record, process-wide.
 * Needed only to change the count the configuration gives.
 * @param size The number, not negative and at most what the configured
 *        template size allows.
 * @return true when set; false for a negative size, one above the limit or
 *         once query objects (galleries, probe queries) exist.
 * @par Threads
 * Process-wide: once, at start-up (see @ref threads).
 */
bool cvbSetQueryLanguageSize(int size);

/* Gallery file callbacks. open gets the state pointer, a file name and the
 * mode "rb", "r+b" or "wb" and gives null on failure; read and write count
 * whole elements; seek origins are 0 (start) and 2 (end), 0 on success.
 * Each setter refuses null (false) and keeps the callback in force; the
 * defaults are the C library's streams with 64-bit positions. */
/** Opens a gallery file: state pointer, file name, mode "rb", "r+b" or "wb"; null on failure. */
typedef void* (*CvbFileOpenFunc)(void* state, const char* name, const char* mode);
/** Closes a gallery file; 0 on success. */
typedef int (*CvbFileCloseFunc)(void* file);
/** Flushes a gallery file; 0 on success. */
typedef int (*CvbFileFlushFunc)(void* file);
/** Reads count elements of size bytes; the number of whole elements read. */
typedef uint64_t (*CvbFileReadFunc)(void* buffer, uint64_t size, uint64_t count, void* file);
/** Writes count elements of size bytes; the number of whole elements written. */
typedef uint64_t (*CvbFileWriteFunc)(const void* buffer, uint64_t size, uint64_t count, void* file);
/** Moves to offset from origin 0 (start) or 2 (end); 0 on success. */
typedef int (*CvbFileSeekFunc)(void* file, uint64_t offset, int origin);
/** The file's position. */
typedef uint64_t (*CvbFileTellFunc)(void* file);

/**
 * Sets the state pointer the gallery file callbacks receive as their first
 * argument (open).
 * @param state Any value, null included.
 * @return Always true.
 * @par Threads
 * Process-wide: once, at start-up, before galleries are opened (see
 * @ref threads).
 */
bool cvbFileManagerSetGlobalStatePtr(void* state);
/**
 * Sets the callback that opens gallery files: it gets the state pointer, a
 * file name and the mode "rb", "r+b" or "wb" and gives null on failure. The
 * default is the C library's streams with 64-bit positions.
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetOpenFuncPtr(CvbFileOpenFunc function);
/**
 * Sets the callback that closes gallery files (0 on success).
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetCloseFuncPtr(CvbFileCloseFunc function);
/**
 * Sets the callback that flushes gallery files (0 on success).
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetFlushFuncPtr(CvbFileFlushFunc function);
/**
 * Sets the callback that reads gallery files; it counts whole elements, as
 * fread.
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetReadFuncPtr(CvbFileReadFunc function);
/**
 * Sets the callback that writes gallery files; it counts whole elements, as
 * fwrite.
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetWriteFuncPtr(CvbFileWriteFunc function);
/**
 * Sets the callback that positions gallery files; origins 0 (start) and
 * 2 (end); 0 on success.
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetSeekFuncPtr(CvbFileSeekFunc function);
/**
 * Sets the callback that tells a gallery file's position.
 * @param function The callback.
 * @return false for null (the callback in force stays), else true.
 * @par Threads
 * As cvbFileManagerSetGlobalStatePtr().
 */
bool cvbFileManagerSetTellFuncPtr(CvbFileTellFunc function);

/** @} */

/* ---- Matcher configurations ----
 * A copy of a matcher's passes. A pass is selected by modality, instance and
 * algorithm; 65535, 65535 and 255 match any pass. Parameters: 0 result
 * length min, 1 result length max (both truncated to whole numbers), 2 local
 * and 3 global result length percent (none negative), 4 normalisation (on
 * above 0.999). Setting changes every selected pass; reading gives the last
 * selected pass's value. */
/** @defgroup configurations Matcher configurations
 * A copy of a matcher's passes and their parameters.
 * @{ */

/**
 * Releases the caller's reference to a matcher configuration and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return true, also for a variable holding null; false, nothing changed, for
 *         a null @p handle, a destroyed handle, the last reference of a
 *         reference copy (it stays with its holder) or a handle of another
 *         kind (code 2 recorded in it).
 * @par Threads
 * Any thread (see @ref threads).
 */
bool cvbDestroyCvbTemplateMatcherConfigurationHandle(CvbTemplateMatcherConfigurationHandle* handle);
/**
 * The number of passes (stages) of the configuration.
 * @param config The configuration (cvbTemplateMatcherGetConfiguration(),
 *        cvbVerifierGetConfiguration()).
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 */
bool cvbTemplateMatcherConfigurationGetNumberOfPasses(CvbTemplateMatcherConfigurationHandle config, unsigned* count);
/**
 * Modality, instance and algorithm of a pass.
 * @param config The configuration.
 * @param pass 0 to the number of passes - 1.
 * @param[out] modality The modality.
 * @param[out] instance The instance.
 * @param[out] algorithm The algorithm.
 * @return true on success; codes of the @ref frame, 1 for a null output, 401
 *         for a pass out of range.
 */
bool cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(CvbTemplateMatcherConfigurationHandle config,
                                                                 unsigned pass, int* modality, int* instance,
                                                                 int* algorithm);
/**
 * Sets a parameter of every selected pass. Passes are selected by modality,
 * instance and algorithm; 65535, 65535 and 255 match any.
 * @param config The configuration.
 * @param modality The modality, or 65535.
 * @param instance The instance, or 65535.
 * @param algorithm The algorithm, or 255.
 * @param parameter 0 result length min, 1 result length max (both truncated to
 *        whole numbers), 2 local and 3 global result length percent (none
 *        negative), 4 normalisation (on above 0.999).
 * @param value The value.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 ("Set parameter failed.") for an unknown parameter, a value the
 *         parameter does not take or no pass selected.
 */
bool cvbTemplateMatcherConfigurationSetParameter(CvbTemplateMatcherConfigurationHandle config, int modality,
                                                 int instance, int algorithm, int parameter, float value);
/**
 * A parameter of the last selected pass (selection and parameters as for
 * cvbTemplateMatcherConfigurationSetParameter()).
 * @param config The configuration.
 * @param modality The modality, or 65535.
 * @param instance The instance, or 65535.
 * @param algorithm The algorithm, or 255.
 * @param parameter 0 to 4.
 * @param[out] value The value.
 * @return true on success; codes of the @ref frame, 1 for a null @p value and
 *         ("Get parameter failed.") for an unknown parameter or no pass
 *         selected.
 */
bool cvbTemplateMatcherConfigurationGetParameter(CvbTemplateMatcherConfigurationHandle config, int modality,
                                                 int instance, int algorithm, int parameter, float* value);
/**
 * Writes the configuration's text form to the process's standard output.
 * @param config The configuration.
 * @return true on success; codes of the @ref frame.
 */
bool cvbTemplateMatcherConfigurationDump(CvbTemplateMatcherConfigurationHandle config);

/** @} */

/* ---- Probe descriptors ----
 * How an identification searches for one probe: a probe query wins over a
 * non-empty person list, which wins over a non-empty transaction list; list
 * type 1 excludes the listed records, any other value restricts the search to
 * them (one list type serves both lists). */
/** @defgroup probes Probe descriptors
 * How an identification searches for one probe.
 * @{ */

/**
 * A new probe sample descriptor: search settings for one sample of a probe
 * (cvbProbeDescriptorAddSampleDesctiptor()).
 * @return The descriptor, owned by the caller
 *         (cvbDestroyProbeSampleDescriptor()); null when it cannot be made.
 */
CvbProbeSampleDescriptorHandle cvbCreateProbeSampleDescriptor(void);
/**
 * Sets the probe sample the settings apply to.
 * @param sample The sample descriptor.
 * @param modality The sample's modality.
 * @param instance The sample's instance.
 * @param sampleId The sample id (high half 0).
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbProbeSampleDescriptorSetSampleId(CvbProbeSampleDescriptorHandle sample, int modality, int instance,
                                         uint64_t sampleId);
/**
 * Sets the largest finger rotation the comparison of this sample tolerates.
 * @param sample The sample descriptor.
 * @param rotation Degrees; not checked.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbProbeSampleDescriptorSetFingerMaxRotation(CvbProbeSampleDescriptorHandle sample, int rotation);
/**
 * The same as cvbProbeSampleDescriptorSetFingerMaxRotation().
 * @param sample The sample descriptor.
 * @param rotation Degrees; not checked.
 * @return As cvbProbeSampleDescriptorSetFingerMaxRotation().
 */
bool cvbProbeSampleDescriptorSetFingerPalmMaxRotation(CvbProbeSampleDescriptorHandle sample, int rotation);
/**
 * Sets the largest finger displacement the comparison of this sample
 * tolerates.
 * @param sample The sample descriptor.
 * @param displacement Pixels; not checked.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbProbeSampleDescriptorSetFingerMaxDisplacement(CvbProbeSampleDescriptorHandle sample, int displacement);
/**
 * The same as cvbProbeSampleDescriptorSetFingerMaxDisplacement().
 * @param sample The sample descriptor.
 * @param displacement Pixels; not checked.
 * @return As cvbProbeSampleDescriptorSetFingerMaxDisplacement().
 */
bool cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(CvbProbeSampleDescriptorHandle sample, int displacement);

/**
 * A new probe descriptor: how an identification searches for one probe. A
 * probe query wins over a non-empty person list, which wins over a non-empty
 * transaction list.
 * @return The descriptor, owned by the caller (cvbDestroyProbeDescriptor());
 *         null when it cannot be made.
 */
CvbProbeDescriptorHandle cvbCreateProbeDescriptor(void);
/**
 * Sets the probe query: only records whose query attributes it matches are
 * searched. The query's words are copied.
 * @param probe The probe descriptor.
 * @param query The query words, in the layout of the gallery's query
 *        language.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p query, which leaves the descriptor without query.
 */
bool cvbProbeDescriptorSetQueryLanguage(CvbProbeDescriptorHandle probe, const uint32_t* query);
/**
 * Sets the person list and the list type both lists share.
 * @param probe The probe descriptor.
 * @param listType 1 excludes the listed records, any other value restricts
 *        the search to them.
 * @param personIds count person ids (copied); may be null when count is 0.
 * @param count Their number, not negative; 0 empties the list.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a negative count or null ids with a count.
 */
bool cvbProbeDescriptorSetPersonList(CvbProbeDescriptorHandle probe, int listType, const uint64_t* personIds,
                                     int count);
/**
 * Sets the transaction list and the list type both lists share.
 * @param probe The probe descriptor.
 * @param listType 1 excludes the listed records, any other value restricts
 *        the search to them.
 * @param transactionIds count transaction ids (copied); may be null when
 *        count is 0.
 * @param count Their number, not negative; 0 empties the list.
 * @return As cvbProbeDescriptorSetPersonList().
 */
bool cvbProbeDescriptorSetTransactionList(CvbProbeDescriptorHandle probe, int listType,
                                          const uint64_t* transactionIds, int count);
/**
 * Gives the probe its own matcher configuration (passes and parameters) for
 * the search.
 * @param probe The probe descriptor.
 * @param[in,out] config The caller's variable holding the configuration; on
 *        success the descriptor takes its contents over, the caller's
 *        reference is released and the variable emptied.
 * @return true on success; codes of the @ref frame (5 for a reference copy of
 *         the probe or the configuration), 1 for a null @p config, 2 when it
 *         holds no live configuration.
 */
bool cvbProbeDescriptorSetConfiguration(CvbProbeDescriptorHandle probe, CvbTemplateMatcherConfigurationHandle* config);
/**
 * Adds a copy of a sample descriptor's settings.
 * @param probe The probe descriptor.
 * @param[in,out] sample The caller's variable holding the sample descriptor;
 *        on success the caller's reference is released and the variable
 *        emptied.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p sample or a modality, instance and sample id already
 *         added, 2 when it holds no live sample descriptor.
 */
bool cvbProbeDescriptorAddSampleDesctiptor(CvbProbeDescriptorHandle probe, CvbProbeSampleDescriptorHandle* sample);
/**
 * Turns the miss analysis of the search on or off; its text is read with
 * cvbProbeAnalysisGetXmlFormatedResultString().
 * @param probe The probe descriptor.
 * @param enable On or off.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbProbeDescriptorEnableMissanalysis(CvbProbeDescriptorHandle probe, bool enable);
/**
 * Sets the person the miss analysis looks for; without one the probe record's
 * own person is analysed.
 * @param probe The probe descriptor.
 * @param personId The person id.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 */
bool cvbProbeDescriptorSetIdForMissanalysis(CvbProbeDescriptorHandle probe, uint64_t personId);

/** @} */

/* ---- Template matchers ----
 * A gallery and its multipass matcher. One call at a time per matcher: a
 * call on a busy matcher writes "Error: same object used in different
 * threads (Error Code : 16)." to the error channel and returns false without
 * touching the matcher's error state. Lookups that find nothing return false
 * with code 0. */
/** @defgroup matchers Template matchers
 * A gallery and its multipass matcher (1:N); guarded against a second caller.
 * @{ */

/**
 * A new template matcher: a gallery and its multipass matcher;
 * cvbTemplateMatcherInit() opens the gallery. Every call on a matcher but
 * cvbTemplateMatcherSetMaxThreadsPerProbe() is guarded: a call on a matcher
 * another thread is using returns false at once (see @ref threads, busy error
 * 16). Before an Init that succeeded (never called, or failed: a failed Init
 * also ends a working one) the calls on the gallery (records, ids, lookups,
 * deletions, dumps, checksum, status, identification) are refused with code
 * 200, "The template matcher is not initialised: ..." naming the failed
 * Init's cause; the pipeline, query language size and log settings may be
 * set before.
 * @return The matcher, owned by the caller (cvbDestroyTemplateMatcher()); null
 *         when it cannot be made.
 */
CvbTemplateMatcherHandle cvbCreateTemplateMatcher(void);
/**
 * Releases the caller's reference to a matcher and clears the variable; the
 * last reference closes the gallery.
 * @param[in,out] handle The caller's variable.
 * @return true, also for a variable holding null; false for a null @p handle,
 *         a destroyed handle or a handle of another kind (code 2 recorded in
 *         it); false, nothing changed, for a busy matcher (error 16 on the
 *         error channel).
 * @par Threads
 * Any thread; refused while another call uses the matcher.
 */
bool cvbDestroyTemplateMatcher(CvbTemplateMatcherHandle* handle);
/**
 * Opens the matcher's gallery with the configuration's storage settings. A
 * gallery folder serves one matcher at a time: the matcher holds the lock of
 * the file gallery.lock in the folder from this call until it is destroyed
 * (or initialised on another folder), and a second matcher on the folder, of
 * this process or another, is refused with code 9 before it touches any file
 * there. A process that ends, also by a crash, leaves the folder to the next
 * matcher with every record it added.
 * @param matcher The matcher.
 * @param storageId The gallery's storage id in the configuration.
 * @param folder The gallery folder; null or empty keeps the configured one.
 * @param recover Not 0: the gallery in the folder is kept and opened. 0: the gallery and
 *        its folder are removed first and a new, empty gallery is made.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p storageId, 9 for a folder another matcher holds
 *         ("The gallery folder <folder> is open in another matcher: ..."),
 *         the framework's code for a configuration
 *         or gallery that cannot be read. A later call on a matcher that never
 *         initialised adds its cause to the error text.
 * @par Records a reopen cannot load
 * A stored record whose entry is damaged (fails its checksum or does not
 * parse) or holds a block that does not read is taken out of the gallery as
 * cvbTemplateMatcherDeleteIdRecord() takes it: it is not counted, looked up
 * or searched, and it is named on the error channel. The call still succeeds;
 * cvbGetLastError() right after it gives code 0 and the text
 * "Recovery removed <n> record(s) from the gallery (not counted, not
 * searched; enrol again to keep):" followed by one line per record,
 * "   person <p>, transaction <t>, SID \"<sid>\": <reason>"; the text is
 * empty when every record loaded.
 * @par Threads
 * Guarded (busy error 16, see @ref threads).
 */
bool cvbTemplateMatcherInit(CvbTemplateMatcherHandle matcher, const char* storageId, const char* folder,
                            uint8_t recover);
/**
 * Sets the matcher's matching pipeline (the passes of the configuration's
 * pipeline of that name). A matcher has one pipeline: a second call that
 * succeeds replaces the first; a refused call changes nothing (the pipeline
 * set before stays).
 * @param matcher The matcher.
 * @param name The pipeline's name.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 (no text) for a null @p name, 401 for a pipeline without passes
 *         in the configuration (an unknown name included), 1 for a pipeline
 *         of a modality the open gallery's storage keeps no templates of
 *         ("Pipeline 'rqfi' compares fingerprint templates; storage 'face'
 *         keeps face templates. The pipeline was not added.").
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherAddMatchingPipeline(CvbTemplateMatcherHandle matcher, const char* name);
/**
 * The number of query attributes per record (process-wide,
 * cvbSetQueryLanguageSize()).
 * @param matcher The matcher.
 * @param[out] size The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p size.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetQueryLanguageSize(CvbTemplateMatcherHandle matcher, unsigned* size);
/**
 * The query attributes stored with a record.
 * @param matcher The matcher.
 * @param transactionId The record's transaction id.
 * @param[out] attributes The gallery's own attribute values of the record,
 *        valid until the record changes or the gallery is cleared; null when it
 *        has none.
 * @param[out] count The number of attributes.
 * @return true on success; codes of the @ref frame, 1 for a null output, 401
 *         for a transaction id not in the gallery.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetQueryLanguageAttributes(CvbTemplateMatcherHandle matcher, uint64_t transactionId,
                                                  const uint32_t** attributes, unsigned* count);
/**
 * The largest transaction id in the gallery.
 * @param matcher The matcher.
 * @param[out] transactionId The id.
 * @return true on success; codes of the @ref frame, 1 for a null output.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetMaxTransactionID(CvbTemplateMatcherHandle matcher, uint64_t* transactionId);
/**
 * The transaction id of a record whose query attributes match a query.
 * @param matcher The matcher.
 * @param query The query words.
 * @param unused Not read.
 * @param[out] transactionId The id.
 * @return true when found; false with code 0 when no record matches; codes of
 *         the @ref frame, 1 for a null @p query or output.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetTransactionID(CvbTemplateMatcherHandle matcher, const uint32_t* query, void* unused,
                                        uint64_t* transactionId);
/**
 * The transaction id of the record at an index of the gallery.
 * @param matcher The matcher.
 * @param index 0 to the number of records - 1.
 * @param[out] transactionId The id.
 * @return true when found; false with code 0 for an index out of range; codes
 *         of the @ref frame, 1 for a null output.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetTransactionIDByIndex(CvbTemplateMatcherHandle matcher, unsigned index,
                                               uint64_t* transactionId);
/**
 * The transaction id of the record with a string identifier.
 * @param matcher The matcher.
 * @param sid The identifier's bytes.
 * @param length Their number, not negative.
 * @param[out] transactionId The id.
 * @return true when found; false with code 0 when no record has it; codes of
 *         the @ref frame, 1 for a null @p sid or output or a negative length.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetTransactionIDFromSID(CvbTemplateMatcherHandle matcher, const char* sid, int length,
                                               uint64_t* transactionId);
/**
 * The gallery's string identifier size in bytes (MAX_TEMPLATE_SIZE/
 * StringIdentifierData in the configuration).
 * @param matcher The matcher.
 * @param[out] size Bytes.
 * @return true on success; codes of the @ref frame, 1 for a null @p size.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetSIDSize(CvbTemplateMatcherHandle matcher, int* size);
/**
 * Copies a record's string identifier (the gallery's SID size, no terminating
 * zero).
 * @param matcher The matcher.
 * @param transactionId The record's transaction id.
 * @param buffer At least *size bytes.
 * @param[in,out] size In the buffer's capacity, out the SID size.
 * @return true when found; false with code 0 for a record without SID; codes
 *         of the @ref frame, 1 for a null output or a capacity below the SID
 *         size, 401 for a transaction id not in the gallery.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetSIDFromTransactionID(CvbTemplateMatcherHandle matcher, uint64_t transactionId,
                                               char* buffer, int* size);
/**
 * Adds a record (its templates and ids) to the gallery.
 * @param matcher An initialised matcher.
 * @param record The record; the caller keeps it.
 * @param attributes The record's query attribute values
 *        (cvbTemplateMatcherGetQueryLanguageSize() of them), or null.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         200 for a matcher that is not initialised, 1 for a record whose SID
 *         is longer than the gallery's SID field (cvbTemplateMatcherGetSIDSize(),
 *         64 bytes shipped; the text gives both lengths), the framework's code
 *         (500 and others) for a record the gallery refuses, such as a
 *         transaction id already in place. A refused record adds nothing.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherAdd(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle record, const uint32_t* attributes);
/**
 * As cvbTemplateMatcherAdd(); a record whose transaction id is in the gallery
 * is merged with the stored one.
 * @param matcher An initialised matcher.
 * @param record The record; the caller keeps it.
 * @param attributes The record's query attribute values, or null.
 * @return As cvbTemplateMatcherAdd().
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherAddMerge(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle record,
                                const uint32_t* attributes);
/**
 * Searches the gallery for a probe record; the candidates go into a result
 * list, which is cleared first.
 * @param matcher The matcher.
 * @param probe The probe record; needs templates of a modality the pipeline
 *        compares.
 * @param descriptor How to search (cvbCreateProbeDescriptor()), or null.
 * @param results The result list that receives the candidates.
 * @param slot The matching slot.
 * @return true on success; codes of the @ref frame, 1 for a probe without
 *         templates or without templates of the pipeline's modalities, the
 *         framework's code (200 and others) when matching fails.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherIdentify(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle probe,
                                CvbProbeDescriptorHandle descriptor, CvbResultListHandle results, unsigned slot);
/**
 * Searches the gallery for several probes in one pass; each probe's
 * candidates go into its result list, which is cleared first.
 * @param matcher The matcher.
 * @param count The number of probes.
 * @param probes count probe records.
 * @param unused Not read.
 * @param results count result lists, one per probe.
 * @return true on success; codes of the @ref frame, 1 for null arrays with a
 *         count, a null entry or a probe without templates, the framework's
 *         code when matching fails.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherIdentifyProbeBundle(CvbTemplateMatcherHandle matcher, unsigned count,
                                           CvbIdRecordHandle* probes, void* unused, CvbResultListHandle* results);
/**
 * The number of records in the gallery: those an identification compares
 * (a record a reopen could not load is not among them, see
 * cvbTemplateMatcherInit()).
 * @param matcher The matcher.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetNumberOfIdRecords(CvbTemplateMatcherHandle matcher, unsigned* count);
/**
 * The number of distinct person ids in the gallery.
 * @param matcher The matcher.
 * @param[out] count The number.
 * @return true on success; codes of the @ref frame, 1 for a null @p count.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetNumberOfPersons(CvbTemplateMatcherHandle matcher, unsigned* count);
/**
 * A copy of the matcher's configuration (its passes and parameters).
 * @param matcher The matcher.
 * @param[out] config The caller's variable: the handle it held is released
 *        first (also when the call then fails) and a new configuration, owned
 *        by the caller (cvbDestroyCvbTemplateMatcherConfigurationHandle()), put
 *        there.
 * @return true on success; codes of the @ref frame, 1 for a null @p config.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetConfiguration(CvbTemplateMatcherHandle matcher,
                                        CvbTemplateMatcherConfigurationHandle* config);
/**
 * A copy of a stored record.
 * @param matcher The matcher.
 * @param[out] record The caller's variable: a reference copy held there is
 *        refused (code 5), any other handle released, and a new record, owned
 *        by the caller, put there.
 * @param transactionId The record's transaction id.
 * @return true on success; codes of the @ref frame, 1 for a null @p record,
 *         401 for a transaction id not in the gallery.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetIdRecord(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle* record,
                                   uint64_t transactionId);
/**
 * Removes a record from the gallery.
 * @param matcher The matcher.
 * @param transactionId The record's transaction id.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         401 for a transaction id not in the gallery; false with code 0 (and
 *         lines on the error channel) when the gallery does not remove it.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDeleteIdRecord(CvbTemplateMatcherHandle matcher, uint64_t transactionId);
/**
 * Removes every record whose query attributes match a query.
 * @param matcher The matcher.
 * @param query The query words.
 * @param[out] count The number removed; 0 on failure.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p query or @p count.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDeleteIdRecordByQueryLanguage(CvbTemplateMatcherHandle matcher, const uint32_t* query,
                                                     uint64_t* count);
/**
 * Removes every record: the gallery's folder goes with all its files and a
 * new, empty gallery of the same storage is made in the same folder (a reopen
 * with recovery finds it empty); the matcher stays open with its pipeline, and
 * no later identification finds a removed record.
 * @param matcher The matcher.
 * @return true on success; codes of the @ref frame (5 for a reference copy).
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDeleteAllIdRecords(CvbTemplateMatcherHandle matcher);
/**
 * Sets the file the matcher writes its performance log to.
 * @param matcher The matcher.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 1 for a null @p fileName.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherSetPerflogFilename(CvbTemplateMatcherHandle matcher, const char* fileName);
/**
 * Kept for callers of older releases; changes nothing.
 * @param matcher The matcher.
 * @param fileName Not read.
 * @return true for a live matcher whose last call succeeded; false for a null,
 *         destroyed or busy matcher (error 16 on the error channel) or one
 *         whose error state holds a code. The error state is not reset.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherSetFreqImageFilename(CvbTemplateMatcherHandle matcher, const char* fileName);
/**
 * Sets how many threads the performance log's identification of one probe
 * may use.
 * @param matcher The matcher.
 * @param threads Not negative; 0 no limit.
 * @return true on success; false without touching the error state for a null
 *         or destroyed matcher, a reference copy (its code 5 recorded) or a
 *         failure; false with code 1 for a negative count.
 * @par Threads
 * Not guarded: do not call while another thread uses the matcher.
 */
bool cvbTemplateMatcherSetMaxThreadsPerProbe(CvbTemplateMatcherHandle matcher, int threads);
/**
 * Writes a text dump of the gallery's records, replacing the file.
 * @param matcher The matcher.
 * @param fileName The file.
 * @return true on success; codes of the @ref frame, 1 for a null @p fileName,
 *         400 for a file that cannot be written.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDumpToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
/**
 * Writes a binary dump of the gallery, replacing the file.
 * @param matcher The matcher.
 * @param fileName The file.
 * @return As cvbTemplateMatcherDumpToFile().
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDumpBinaryToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
/**
 * Writes a short binary dump of the gallery, replacing the file.
 * @param matcher The matcher.
 * @param fileName The file.
 * @return As cvbTemplateMatcherDumpToFile().
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherDumpShortBinaryToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
/**
 * The gallery's 32-bit checksum over its metadata and storage files.
 * @param matcher The matcher.
 * @param[out] checksum The checksum (in the low 32 bits).
 * @return true on success; codes of the @ref frame, 1 for a null @p checksum.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGetMasterChecksum(CvbTemplateMatcherHandle matcher, uint64_t* checksum);
/**
 * Checks the matcher handle only.
 * @param matcher The matcher.
 * @return true for a live matcher; codes of the @ref frame.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherValidateIdRecord(CvbTemplateMatcherHandle matcher);
/**
 * The gallery's XML validation report in a new blob.
 * @param matcher The matcher.
 * @param intensity 1 to 5, how thoroughly the gallery is checked.
 * @param[out] report The caller's variable: a reference copy held there is
 *        refused (code 5), any other handle released, and a new blob with the
 *        report, owned by the caller, put there.
 * @return true when the gallery is valid; codes of the @ref frame, 1 for a
 *         null @p report; 401 with the report as the error text (the blob
 *         still filled) for a bad intensity or a failed validation.
 * @par Threads
 * Guarded (busy error 16).
 */
bool cvbTemplateMatcherGenerateMatcherStatus(CvbTemplateMatcherHandle matcher, int intensity, CvbBlobHandle* report);


/** @} */

/* ---- Template creators ----
 * A creator turns the images of an image collection into templates of an ID
 * record, with status, landmarks, quality and error text per image. */
/** @defgroup creators Template creators
 * Image collections turned into the templates of an ID record.
 * @{ */

/**
 * A new template creator: it turns the images of an image collection into
 * templates of an ID record. cvbTemplateCreatorInit() or
 * cvbTemplateCreatorInitString() readies it; until then its calls fail with
 * code 2 and a text that says so.
 * @return The creator, owned by the caller (cvbDestroyTemplateCreator()); null
 *         when it cannot be made.
 */
CvbTemplateCreatorHandle cvbCreateTemplateCreator(void);
/**
 * Replaces the creator's generator by one set up for one modality. May be
 * called again.
 * @param creator The creator.
 * @param modality 1 face, 2 fingerprint, 3 iris.
 * @param creationMode CVB_CREATION_MODE_... (1 accurate, 2 fast, 3 adaptation,
 *        4 aligned face image).
 * @param algorithms count algorithms of the modality, or null for the
 *        configured defaults.
 * @param count Their number, not negative.
 * @param threads Worker threads, not negative.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a negative count or thread number, null algorithms with a count
 *         or an algorithm of another modality, the framework's code for a
 *         configuration or engine that cannot be read. A failure's text stays
 *         in the later calls' code-2 text.
 */
bool cvbTemplateCreatorInit(CvbTemplateCreatorHandle creator, int modality, int creationMode, const int* algorithms,
                            int count, int threads);
/**
 * As cvbTemplateCreatorInit(), set up from a section of the template-generation
 * XML file.
 * @param creator The creator.
 * @param sectionId The section's id.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         the framework's code for a missing section or a configuration that
 *         cannot be read.
 */
bool cvbTemplateCreatorInitString(CvbTemplateCreatorHandle creator, const char* sectionId);
/**
 * Makes the templates of every sample of a collection into a record and sets
 * the record's ids. Each sample's outcome goes to its descriptor: status (4
 * processed, 3 quality not passed, 2 failed), found landmarks, quality, error
 * text, and on request the ISO iris image and illumination-model data; the
 * collection's status is the worst of them.
 * @param creator An initialised creator.
 * @param collection The samples (cvbCreateImageCollection()).
 * @param creationType 1 gallery, 2 probe, 3 both (CVB_CREATION_...).
 * @param record Receives the templates.
 * @param personId The record's person id.
 * @param transactionId The record's transaction id.
 * @return true only when every sample went through (quality not passed
 *         counts as through); codes of the @ref frame, 1 for an empty
 *         collection, 104 when some samples failed ("Template creation error at
 *         image with sampleId ..." per sample in the text, also on the error
 *         channel), the engine's code or 100 when all failed.
 */
bool cvbTemplateCreatorCreateTemplates(CvbTemplateCreatorHandle creator, CvbImageCollectionHandle collection,
                                       int creationType, CvbIdRecordHandle record, uint64_t personId,
                                       uint64_t transactionId);
/**
 * As cvbTemplateCreatorCreateTemplates(), with one template per eye from the
 * best of its images (iris).
 * @param creator An initialised creator.
 * @param collection The samples.
 * @param creationType 1 gallery, 2 probe, 3 both.
 * @param record Receives the templates.
 * @param personId The record's person id.
 * @param transactionId The record's transaction id.
 * @return As cvbTemplateCreatorCreateTemplates().
 */
bool cvbTemplateCreatorCreateTemplatesBestShot(CvbTemplateCreatorHandle creator, CvbImageCollectionHandle collection,
                                               int creationType, CvbIdRecordHandle record, uint64_t personId,
                                               uint64_t transactionId);
/**
 * Finds the landmarks of one image and checks its quality, without making a
 * template; landmarks, quality and status (4, 3 or 2) go to the descriptor.
 * @param creator An initialised creator.
 * @param image The image.
 * @param descriptor Its descriptor (face or iris).
 * @return true on success; codes of the @ref frame, 1 for a fingerprint
 *         descriptor, 102 when locating fails (also in the descriptor).
 */
bool cvbTemplateCreatorFindLandmarks(CvbTemplateCreatorHandle creator, CvbImageHandle image,
                                     CvbImageDescriptorHandle descriptor);
/**
 * Finds up to 100 faces in an image; the list is replaced by one descriptor
 * per face with its landmarks and quality (status 1).
 * @param creator An initialised creator.
 * @param image The image.
 * @param list The descriptor list (cvbCreateImageDescriptorList()).
 * @return true on success, also when no face is found; codes of the @ref frame.
 */
bool cvbTemplateCreatorFindMultipleFaces(CvbTemplateCreatorHandle creator, CvbImageHandle image,
                                         CvbImageDescriptorListHandle list);
/**
 * Checks the creator and that @p record is a live record handle.
 * @param creator The creator.
 * @param record The record; its contents are not read.
 * @return true for an initialised creator and a live record; codes of the
 *         @ref frame (2 for a record argument that is null, destroyed or of
 *         another kind).
 */
bool cvbTemplateCreatorValidateIdRecord(CvbTemplateCreatorHandle creator, CvbIdRecordHandle record);
/**
 * The finger template of one sample converted to another template type, in a
 * new blob.
 * @param creator An initialised fingerprint creator.
 * @param record The record holding the sample.
 * @param instance The finger, 100 to 110; other values are taken as 100.
 * @param sampleIdLow Low half of the sample id.
 * @param sampleIdHigh High half.
 * @param templateType 0 to 3; other values are taken as 2.
 * @param[out] blob The caller's variable: a reference copy held there is
 *        refused (code 5), any other handle released, and a new blob, owned by
 *        the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, the
 *         engine's code when the conversion fails.
 */
bool cvbTemplateCreatorConvertFingerPalmTemplate(CvbTemplateCreatorHandle creator, CvbIdRecordHandle record,
                                                 int instance, uint64_t sampleIdLow, uint64_t sampleIdHigh,
                                                 int templateType, CvbBlobHandle* blob);
/**
 * A stored sample template in the layout of an older framework version, in a
 * new blob.
 * @param creator An initialised creator.
 * @param templateBlob A serialised sample (cvbIdRecordGetSerializedSample()).
 * @param version The target version.
 * @param[out] blob The caller's variable: the handle it held is released and
 *        a new blob, owned by the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p blob, the
 *         framework's code for bytes that are not a sample or a version it
 *         cannot write.
 */
bool cvbTemplateCreatorExportToVersion(CvbTemplateCreatorHandle creator, CvbBlobHandle templateBlob, int version,
                                       CvbBlobHandle* blob);

/** @} */

/* ---- Standard image creators ----
 * Standard face images (token or full frontal), their crop rectangles and
 * portrait checks from an image and its descriptor's landmarks (manual, else
 * automatic; code 150 when it has none). Face only; a build without the face
 * module refuses initialisation and every call that needs an initialised
 * creator. */
/** @defgroup standardimages Standard image creators
 * Standard face images, crop rectangles and portrait checks.
 * @{ */

/** Standard image type 2, the face token image. */
#define cvbStandardImageTypeFaceTokenC 2

/**
 * A new standard image creator: standard face images (token or full frontal),
 * their crop rectangles and portrait checks from an image and its
 * descriptor's landmarks (the manual ones, else the found ones). Face only.
 * @return The creator, owned by the caller (cvbDestroyStandardImageCreator());
 *         null when it cannot be made.
 */
CvbStandardImageCreatorHandle cvbCreateStandardImageCreator(void);
/**
 * Releases the caller's reference to a standard image creator and clears the
 * variable.
 * @param[in,out] handle The caller's variable.
 * @return true, also for a variable holding null; false, nothing changed, for
 *         a null @p handle, a destroyed handle, the last reference of a
 *         reference copy or a handle of another kind (code 2 recorded in it).
 * @par Threads
 * Any thread (see @ref threads).
 */
bool cvbDestroyStandardImageCreator(CvbStandardImageCreatorHandle* handle);
/**
 * Readies the creator; a build without the face module refuses.
 * @param creator The creator.
 * @param modality 1 (face) only.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for another modality, the framework's code when the face module or
 *         its configuration is missing.
 */
bool cvbStandardImageCreatorInit(CvbStandardImageCreatorHandle creator, int modality);
/**
 * Sets a full-frontal image parameter.
 * @param creator The creator.
 * @param parameter 1 aspect ratio, 2 maximum ratio of image width to eye
 *        distance, 3 target width in pixels (the value truncated toward zero).
 * @param value The value.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for another parameter or a target width that is not a finite
 *         number.
 */
bool cvbStandardImageCreatorSetParameter(CvbStandardImageCreatorHandle creator, int parameter, float value);
/**
 * A full-frontal image parameter.
 * @param creator The creator.
 * @param parameter 1 aspect ratio, 2 maximum ratio of image width to eye
 *        distance, 3 target width in pixels.
 * @param[out] value The value.
 * @return true on success; codes of the @ref frame, 1 for another parameter or
 *         a null @p value.
 */
bool cvbStandardImageCreatorGetParameter(CvbStandardImageCreatorHandle creator, int parameter, float* value);
/**
 * Makes a standard image: the image into @p outputImage, its landmarks and
 * quality (outputDescriptor's quality profile) into @p outputDescriptor, the
 * input checks (descriptor's quality profile) into @p descriptor's quality.
 * @param creator An initialised creator.
 * @param image The face image.
 * @param descriptor Its descriptor, with landmarks; not a reference copy
 *        (code 5).
 * @param outputImage Receives the standard image in place; not a reference
 *        copy (code 5).
 * @param outputDescriptor Receives its landmarks and quality; not a reference
 *        copy (code 5).
 * @param imageType The standard image type: 1 full frontal, 2
 *        (cvbStandardImageTypeFaceTokenC) the face token image; any other
 *        is refused with code 3 naming the two.
 * @return true on success; codes of the @ref frame, 150 when the descriptor
 *         has no landmarks, the generator's code (150 and others) when it
 *         fails.
 */
bool cvbStandardImageCreatorCreateStandardImage(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                                CvbImageDescriptorHandle descriptor, CvbImageHandle outputImage,
                                                CvbImageDescriptorHandle outputDescriptor, int imageType);
/**
 * Runs the portrait checks of the descriptor's quality profile; the result
 * replaces the descriptor's quality.
 * @param creator An initialised creator.
 * @param image The face image.
 * @param descriptor Its descriptor, with landmarks and a token or
 *        full-frontal profile (20 to 23, 30 to 34); not a reference copy
 *        (code 5).
 * @return true on success; codes of the @ref frame, 3 for any other profile
 *         ("Quality profile 2 has no portrait checks: ..."), 150 when the
 *         descriptor has no landmarks, the generator's code when it fails.
 */
bool cvbStandardImageCreatorPerformImageChecks(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                               CvbImageDescriptorHandle descriptor);
/**
 * The crop rectangle of a standard image into a region; the input checks
 * replace the descriptor's quality.
 * @param creator An initialised creator.
 * @param image The face image.
 * @param descriptor Its descriptor, with landmarks; not a reference copy
 *        (code 5).
 * @param roi Receives the rectangle.
 * @param imageType The standard image type: 1 full frontal; the token type (2)
 *        is refused with code 1, any other with code 3.
 * @return true on success; codes of the @ref frame, 1 for the token type, 150
 *         when the descriptor has no landmarks, the generator's code when it
 *         fails.
 */
bool cvbStandardImageCreatorCalculateCropCoordinates(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                                     CvbImageDescriptorHandle descriptor, CvbRoiHandle roi,
                                                     int imageType);

/** @} */

/* ---- Aligned face image generators ----
 * A face image turned into the aligned face image of the generator's
 * illumination-model mode (the "XmlFile_3dIlm" script of the template
 * generation block) with that image's landmarks. */
/** @defgroup aligned Aligned face image generators
 * Aligned face images of the illumination-model mode.
 * @{ */

/**
 * A new aligned face image generator: it turns a face image into the aligned
 * face image of the illumination-model mode (the "XmlFile_3dIlm" script of the
 * template generation block) with that image's landmarks.
 * @return The generator, owned by the caller
 *         (cvbDestroyAlignedFaceImageGenerator()); null when it cannot be made.
 */
CvbAlignedFaceImageGeneratorHandle cvbCreateAlignedFaceImageGenerator(void);
/**
 * Readies the generator for face.
 * @param generator The generator.
 * @param faceParameter 1 or 2 selects the shape scale of the illumination
 *        model; 0 or less keeps the script's.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         the framework's code for a configuration or script that cannot be
 *         read.
 */
bool cvbAlignedFaceImageGeneratorInit(CvbAlignedFaceImageGeneratorHandle generator, int faceParameter);
/**
 * Makes the aligned face image of one face image (as a frontal face).
 * @param generator An initialised generator.
 * @param image The face image.
 * @param descriptor Its descriptor; receives the status (4 done, 2 failed,
 *        with the error text), the found landmarks and the quality. Not a
 *        reference copy (code 5).
 * @param outputImage Receives the aligned image in place; keeps its image
 *        when the call fails. Not a reference copy (code 5).
 * @param outputDescriptor Receives the aligned image's landmarks as its
 *        illumination-model landmarks. Not a reference copy (code 5).
 * @return true on success; codes of the @ref frame, the engine's code or 100
 *         when the image fails ("Aligned image creation error." in the text,
 *         also on the error channel).
 */
bool cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(CvbAlignedFaceImageGeneratorHandle generator,
                                                        CvbImageHandle image, CvbImageDescriptorHandle descriptor,
                                                        CvbImageHandle outputImage,
                                                        CvbImageDescriptorHandle outputDescriptor);

/** @} */

/* ---- Face image preprocessing ----
 * In place on a width x height 8-bit grey buffer holding an aligned face;
 * false, the buffer unchanged, for null pixels, a side of 0 or less or an
 * image smaller than the face region. */
/** @defgroup preprocessing Face image preprocessing
 * In-place corrections of aligned grey face images.
 * @{ */

/**
 * Corrects the illumination of an aligned face in place. Needs no handle and
 * keeps no error state.
 * @param pixels width x height 8-bit grey pixels, rows from row 0.
 * @param width Width, at least 172 (the face region).
 * @param height Height, at least 190.
 * @return false, the buffer unchanged, for null pixels, a side of 0 or less,
 *         an image smaller than the face region or a failure; else true.
 * @par Threads
 * Any thread, one buffer per call.
 */
bool cvbApplyIlluminationCorrection(unsigned char* pixels, int width, int height);
/**
 * cvbApplyBackgroundSupressionMode() with mode 0, border 17 and blend 15.
 * @param pixels width x height 8-bit grey pixels holding an aligned face.
 * @param width Width.
 * @param height Height.
 * @return As cvbApplyBackgroundSupressionMode().
 * @par Threads
 * Any thread, one buffer per call.
 */
bool cvbApplyBackgroundSupression(unsigned char* pixels, int width, int height);
/**
 * Replaces the background around an aligned face by grey 158, in place.
 * Needs no handle and keeps no error state.
 * @param pixels width x height 8-bit grey pixels, rows from row 0.
 * @param width Width.
 * @param height Height.
 * @param mode 0 or 1 chooses the face outline.
 * @param border Pixels kept beside the outline.
 * @param blend Width of the fade into the background.
 * @return false, the buffer unchanged, for null pixels, a side of 0 or less,
 *         an image smaller than the outline or a failure; else true.
 * @par Threads
 * Any thread, one buffer per call.
 */
bool cvbApplyBackgroundSupressionMode(unsigned char* pixels, int width, int height, int mode, int border,
                                      int blend);

/** @} */

/* ---- Verifiers ----
 * 1:1 comparison of a probe with one reference record under a pipeline; no
 * gallery and no in-use guard. */
/** @defgroup verifiers Verifiers
 * 1:1 comparison of a probe with one reference record.
 * @{ */

/**
 * A new verifier: 1:1 comparison of a probe with one reference record under a
 * pipeline, without a gallery. It has no in-use guard (see @ref threads).
 * @return The verifier, owned by the caller (cvbDestroyVerifier()); null when
 *         it cannot be made.
 */
CvbVerifierHandle cvbCreateVerifier(void);
/**
 * Readies the verifier with one pipeline of the configuration; may be called
 * again.
 * @param verifier The verifier.
 * @param pipeline The pipeline's name.
 * @return true on success; codes of the @ref frame (5 for a reference copy),
 *         1 for a null @p pipeline, 401 for a pipeline without passes in the
 *         configuration (an unknown name included), the framework's code for
 *         a configuration that cannot be read.
 */
bool cvbVerifierInit(CvbVerifierHandle verifier, const char* pipeline);
/**
 * Compares a probe with a reference record; the result list afterwards holds
 * exactly the one comparison result.
 * @param verifier An initialised verifier.
 * @param probe The probe record.
 * @param reference The reference record.
 * @param results The result list.
 * @return true on success; codes of the @ref frame, the framework's code when
 *         the comparison fails.
 */
bool cvbVerifierVerify(CvbVerifierHandle verifier, CvbIdRecordHandle probe, CvbIdRecordHandle reference,
                       CvbResultListHandle results);
/**
 * A copy of the verifier's configuration.
 * @param verifier The verifier.
 * @param[out] config The caller's variable: the handle it held is released
 *        first (also when the call then fails) and a new configuration, owned
 *        by the caller, put there.
 * @return true on success; codes of the @ref frame, 1 for a null @p config.
 */
bool cvbVerifierGetConfiguration(CvbVerifierHandle verifier, CvbTemplateMatcherConfigurationHandle* config);
/**
 * Verifies like cvbVerifierVerify() and renders one picture per algorithm that
 * has a visualisation into the image handles, in order; handles beyond the
 * last picture keep their images. Compares the records' first frontal-face
 * samples.
 * @param verifier An initialised verifier.
 * @param probe The probe record.
 * @param gallery The reference record.
 * @param algorithms n algorithms; each must be in both records' first face
 *        samples.
 * @param n Their number, above 0.
 * @param landmarks Landmarks for the rendering; not empty.
 * @param size The pictures' pixels per eye distance.
 * @param images n image handles, owned by the caller, filled in place; none a
 *        reference copy (code 5).
 * @param results Receives the one comparison result.
 * @return true on success; codes of the @ref frame, 1 for null or too few
 *         algorithms or images, a record without face samples or without one
 *         of the algorithms, 2 for an empty landmark list.
 */
bool cvbVerifierScoreVisualization(CvbVerifierHandle verifier, CvbIdRecordHandle probe, CvbIdRecordHandle gallery,
                                   const int* algorithms, int n, CvbLandmarkListHandle landmarks, int size,
                                   CvbImageHandle* images, CvbResultListHandle results);

/** @} */

#ifdef __cplusplus
}  /* extern "C" */

#include <string>
#include <vector>

/**
 * As cvbQualityGetAppliedQualityResult(), with the check's raw values and
 * their names, for callers built with the library's own C++ run-time library.
 * @ingroup quality
 * @param quality The quality result.
 * @param index 0 to cvbQualityGetNumberOfAppliedQualityChecks() - 1.
 * @param[out] checkType The check type.
 * @param[out] value Its value.
 * @param[out] passed Whether it passed.
 * @param[out] rawValues Its raw values (replaced).
 * @param[out] rawNames Their names (replaced).
 * @return true on success; codes of the @ref frame, 1 for a null output, 3 for
 *         an index out of range.
 */
extern "C" bool cvbQualityGetQualityResultDetails(CvbQualityHandle quality, int index, int* checkType, float* value,
                                                  bool* passed, std::vector<float>* rawValues,
                                                  std::vector<std::string>* rawNames);
#endif

#endif /* CORVANA_BRIDGE_H */
