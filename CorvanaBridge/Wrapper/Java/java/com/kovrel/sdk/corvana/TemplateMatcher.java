package com.kovrel.sdk.corvana;

public final class TemplateMatcher {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateMatcher() {}

  public static native long cvbCreateTemplateMatcher(int argument);
  public static native boolean cvbDestroyTemplateMatcher(long h);
  public static native boolean cvbTemplateMatcherInit(long h, String configuration, String storageFolder, boolean keepGallery);
  public static native boolean cvbTemplateMatcherAddMatchingPipeline(long h, String pipeline);
  public static native boolean cvbTemplateMatcherGetConfiguration(long h, Long configuration);
  public static native boolean cvbTemplateMatcherAdd(long h, long idRecord, int[] queryLanguage);
  public static native boolean cvbTemplateMatcherAddMerge(long h, long idRecord, int[] queryLanguage);
  public static native boolean cvbTemplateMatcherValidateIdRecord(long h, long idRecord);
  public static native boolean cvbTemplateMatcherIdentify(long h, long probeIdRecord, long probeDescriptor, long resultList, long probeSlot);
  public static native boolean cvbTemplateMatcherIdentifyProbeBundle(long h, int count, long idRecords, long resultLists, Long out);
  public static native boolean cvbTemplateMatcherGetNumberOfIdRecords(long h, Integer out);
  public static native boolean cvbTemplateMatcherGetNumberOfPersons(long h, Integer out);
  public static native boolean cvbTemplateMatcherGetIdRecord(long h, Long idRecord, long transactionId);
  public static native boolean cvbTemplateMatcherDeleteIdRecord(long h, long transactionId);
  public static native boolean cvbTemplateMatcherDeleteAllIdRecords(long h);
  public static native boolean cvbTemplateMatcherGetQueryLanguageSize(long h, Integer out);
  public static native int[] cvbTemplateMatcherGetQueryLanguageAttributes(long h, long transactionId, Integer count);
  public static native boolean cvbTemplateMatcherGetTransactionID(long h, int[] queryLanguage, int argument, Long out);
  public static native boolean cvbTemplateMatcherGetMaxTransactionID(long h, Long out);
  public static native boolean cvbTemplateMatcherGetTransactionIDFromSID(long h, byte[] sid, int argument, Long out);
  public static native boolean cvbTemplateMatcherGetSIDSize(long h, Integer out);
  public static native byte[] cvbTemplateMatcherGetSIDFromTransactionID(long h, long transactionId, int argument);
  public static native boolean cvbTemplateMatcherGetMasterChecksum(long h, Long out);
  public static native boolean cvbTemplateMatcherGenerateMatcherStatus(long h, int detail, Long blob);
  public static native boolean cvbTemplateMatcherValidationCheck(long h, int argument, boolean flag, long value);
  public static native boolean cvbTemplateMatcherDeletePerson(long h, long personId);
  public static native boolean cvbTemplateMatcherGetTransactionIDByIndex(long h, int index, Long out);
  public static native boolean cvbTemplateMatcherRemoveMatchingPipeline(long h, String pipeline);
  public static native boolean cvbTemplateMatcherSetRetrievalValidationMode(long h, int mode);
}
