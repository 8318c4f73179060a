// The student list and its reports are not written yet.
