// A stand-in for a library file, served ahead of the installed one.
export const standIn = true;
