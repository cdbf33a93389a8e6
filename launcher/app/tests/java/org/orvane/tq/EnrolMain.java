package org.orvane.tq;

/** Stand-in enrolment client: reports how it was started and exercises the key natives. */
public class EnrolMain {
    public static void main(String[] args) throws Exception {
        org.orvane.standin.Report.started("EnrolMain", args);
        org.orvane.standin.KeyChecks.runIfAsked();
        org.orvane.standin.Ending.endAsAsked();
    }
}
