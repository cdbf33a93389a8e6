package org.orvane.arvadm;

/** Stand-in administration tool. */
public class EnrolAdminMain {
    public static void main(String[] args) throws Exception {
        org.orvane.standin.Report.started("EnrolAdminMain", args);
        org.orvane.standin.KeyChecks.runIfAsked();
        org.orvane.standin.Ending.endAsAsked();
    }
}
