"""Suites that need root fail, saying why, when they run without it: they never pass skipped."""
import os

REASON = "markers must be owned by root, as the server runs as root"


def root_required(cls):
    """Class decorator: the class's setUpClass fails first when the tests do not run as root."""
    own = cls.__dict__.get("setUpClass")

    def setUpClass(klass):
        if os.geteuid() != 0:
            raise AssertionError("%s needs root (%s); run the tests as root" % (cls.__name__, REASON))
        if own is not None:
            own.__func__(klass)
        else:
            super(cls, klass).setUpClass()

    cls.setUpClass = classmethod(setUpClass)
    return cls
