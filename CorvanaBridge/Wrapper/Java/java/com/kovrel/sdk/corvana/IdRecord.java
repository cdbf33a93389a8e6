package com.kovrel.sdk.corvana;

public final class IdRecord {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private IdRecord() {}

  public static native long cvbCreateIdRecord();
  public static native boolean cvbDestroyIdRecord(long h);
  public static native long cvbCopyIdRecord(long h);
  public static native boolean cvbIdRecordReadFromFile(long h, String path);
  public static native boolean cvbIdRecordWriteToFile(long h, String path);
  public static native boolean cvbIdRecordSerializeIn(long h, long blob);
  public static native boolean cvbIdRecordSerializeOut(long h, Long blob);
  public static native boolean cvbIdRecordToXml(long h, Long blob);
  public static native boolean cvbIdRecordSetPersonId(long h, long personId);
  public static native boolean cvbIdRecordGetPersonId(long h, Long out);
  public static native boolean cvbIdRecordSetTransactionId(long h, long transactionId);
  public static native boolean cvbIdRecordGetTransactionId(long h, Long out);
  public static native boolean cvbIdRecordSetPersonIdx32(long h, long value, long shift);
  public static native boolean cvbIdRecordSetTransactionIdx32(long h, long value, long shift);
  public static native boolean cvbIdRecordSetSID(long h, byte[] sid);
  public static native byte[] cvbIdRecordGetSID(long h);
  public static native boolean cvbIdRecordGetChecksum(long h, Integer out);
  public static native boolean cvbIdRecordValidate(long h, Boolean out);
  public static native boolean cvbIdRecordExistBioRecord(long h, int modality, int instance, Boolean out);
  public static native boolean cvbIdRecordGetNumberOfSamples(long h, int modality, int instance, Integer out);
  public static native boolean cvbIdRecordGetSampleIdByIndex(long h, int modality, int instance, int index, Long out);
  public static native boolean cvbIdRecordDeleteSample(long h, int modality, int instance, long sampleId);
  public static native boolean cvbIdRecordAddSerializedSample(long h, int modality, int instance, long sampleId, long blob);
  public static native boolean cvbIdRecordGetSerializedSample(long h, int modality, int instance, long sampleId, Long blob);
  public static native boolean cvbIdRecordAddSerializedTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, long blob);
  public static native boolean cvbIdRecordGetSerializedTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, Long blob);
  public static native boolean cvbIdRecordAddRawTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, int creationType, long blob);
  public static native boolean cvbIdRecordGetRawTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, int creationType, long blob);
  public static native boolean cvbIdRecordExistAlgorithmOfSampleId(long h, int modality, int instance, long sampleId, int algorithm, Boolean out);
  public static native boolean cvbIdRecordIsTemplateCreationType(long h, int modality, int instance, long sampleId, int creationType, Boolean out);
  public static native boolean cvbIdRecordGetSampleQuality(long h, int modality, int instance, long sampleId, Float out);
  public static native boolean cvbIdRecordConvertToGalleryAndProbe(long h);
}
