package org.orvane.standin;

import java.lang.management.ManagementFactory;

/** Prints, one "STANDIN" line each, what a stand-in application was started with. */
public final class Report {
    private Report() {}

    public static void started(String name, String[] args) {
        System.out.println("STANDIN main=" + name + " args=" + (args == null ? "null" : String.valueOf(args.length)));
        System.out.println("STANDIN cwd=" + System.getProperty("user.dir"));
        String[] classPath = System.getProperty("java.class.path").split(":", -1);
        System.out.println("STANDIN classpath.count=" + classPath.length);
        System.out.println("STANDIN classpath.first=" + classPath[0]);
        System.out.println("STANDIN classpath.last=" + classPath[classPath.length - 1]);
        System.out.println("STANDIN library.path=" + System.getProperty("java.library.path"));
        for (String argument : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            System.out.println("STANDIN vmarg=" + argument);
        }
        System.out.flush();
    }
}
