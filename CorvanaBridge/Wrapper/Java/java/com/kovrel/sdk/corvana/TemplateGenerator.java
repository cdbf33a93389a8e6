package com.kovrel.sdk.corvana;

public final class TemplateGenerator {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateGenerator() {}

  public static native long cvbCreateTemplateCreator();
  public static native boolean cvbDestroyTemplateCreator(long h);
  public static native boolean cvbTemplateCreatorInit(long h, int modality, int creationMode, int[] algorithms, int count, int threads);
  public static native boolean cvbTemplateCreatorInit(long h, String configuration);
  public static native boolean cvbTemplateCreatorCreateTemplates(long h, long imageCollection, int mode, long idRecord, long personId, long transactionId);
  public static native boolean cvbTemplateCreatorValidateIdRecord(long h, long idRecord);
  public static native boolean cvbTemplateCreatorFindLandmarks(long h, long image, long imageDescriptor);
  public static native boolean cvbTemplateCreatorFindMultipleFaces(long h, long image, long imageDescriptorList);
  public static native boolean cvbTemplateCreatorConvertFingerPalmTemplate(long h, long idRecord, int instance, long sampleIdHigh, long sampleIdLow, int templateType, Long blob);
  public static native boolean cvbTemplateCreatorExportToVersion(long h, long templateBlob, int version, Long blob);
}
