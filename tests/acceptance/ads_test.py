# The client session through the host program: the start in LOC and in ADS mode, the
# refused installation, the unreachable share, and the reports with all their lines.
import os
import unittest

from kill_test import dbf_bytes
from kxrun import KardonexCase, ads_program_folder

START = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()"]
SHARE_DB = "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001"
FIELDS = [("DB_ADRESA_", 140), ("DB_FIRMA_", 2), ("DB_GODINA_", 4), ("DB_NAZIV_", 140),
          ("DB_OBJEKT_", 2), ("DB_OBJEKO_", 70), ("DB_ZEMO_", 2)]


class AdsSessionTest(KardonexCase):
    def ads_mode(self, share=True):
        ads_program_folder(self.root)
        if share:
            os.makedirs(os.path.join(self.root, "unc", "srv", "kardonex", "FIRME", "FIRMA-01",
                                     "2001"), exist_ok=True)

    def test_start_in_loc_mode_is_silent(self):
        r = self.eval(*START, "CADS_KOJISERVER32(oSession)", "ADS__CLOSE_KARDONEX(SERVER_DRIVE(), oSession)")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.lines, ["=> NIL", "=> NIL", "=> .T.", '=> "LOCAL SERVER"', "=> NIL"])

    def test_start_in_ads_mode_on_the_share(self):
        self.ads_mode()
        self.assertEqual(self.eval("__DB_PUT()", '__CREATE_SERVER_UPIS("%s")' % SHARE_DB).status, 0)
        r = self.eval(*START)
        self.assertEqual(r.status, 0, r.out)
        self.assertNotIn("[", r.out, "notify 0 opens silently")
        r = self.eval("__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE(), 1)", "Dbase_DIR",
                      "CADS_KOJISERVER32(oSession)", "ADS__CLOSE_KARDONEX(SERVER_DRIVE(), oSession, 1)")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.block("[CONFIRMBOX] SERVER: connection OK"), [
            "[CONFIRMBOX] SERVER: connection OK [0, 64]",
            "  Connecting to server ::REMOTE SERVER",
            "  na područje: server drajv \\\\SRV\\KARDONEX",
            "   ",
            "  Advantage Database Server je uključen ON",
            "   "])
        self.assertEqual(r.results()[2:4], ['"%s"' % SHARE_DB, '"REMOTE SERVER"'])
        self.assertIn("[CONFIRMBOX] SERVER: diskonnection OK [0, 64]", r.lines)

    def test_database_outside_both_trees_in_ads_mode_ends_the_program(self):
        # An address in neither mode's tree, as another program may have left it: the record
        # write itself refuses to store one.
        self.ads_mode()
        os.makedirs(self.host("d", "DATA", "FIRMA-01", "2001"))
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        with open(self.base("tester", "SERVER.DBF"), "wb") as f:
            f.write(dbf_bytes(FIELDS, [["D:\\DATA\\FIRMA-01\\2001", "01", "2001", "X", "00", "",
                                        "00"]]))
        self.write(self.base("DBF", "SERVER.DBF"), "x")
        r = self.eval(*START)
        self.assertEqual(r.status, 3, r.out)
        self.assertEqual(r.block("[ALERTBOX]"), [
            '[ALERTBOX] Nedozvoljena instalacija programa [NIL, "VB", "R", NIL, NIL, 3333]',
            "  DBF Baza podataka mora se nalaziti",
            "  u folderu \\\\SRV\\KARDONEX\\FIRME",
            "  na disku računara \\\\SRV",
            "   ",
            "          PREKID PROGRAMA",
            '  button 1 "   OK   "'])
        self.assertFalse(os.path.exists(self.base("tester", "SERVER.DBF")))
        self.assertFalse(os.path.exists(self.base("DBF", "SERVER.DBF")))
        self.assertNotIn("PROVERI", r.out)

    def test_unreachable_share_shows_the_error_and_the_ads_ini_explanation(self):
        self.ads_mode(share=False)
        self.write(self.base("ADS.INI"), "[SETTINGS]\r\nADS_SERVER_TYPE=2\r\n")
        r = self.kardonex("--set", 'DB_adresa="%s"' % SHARE_DB, "eval",
                          "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "1")
        self.assertEqual(r.status, 3, r.out)
        self.assertEqual(r.block("[CONFIRMBOX] SERVER: connection Error"), [
            "[CONFIRMBOX] SERVER: connection Error [0, 16]",
            "  Connecting to server ::REMOTE SERVER",
            "  na područje: server drajv \\\\SRV\\KARDONEX",
            "   ",
            "  Advantage Database Server nije uključen OFF",
            "   ",
            "  Server connection Error: Deljeni folder \\\\SRV\\KARDONEX nije dostupan: "
            "ime SRV nije poznato u mreži: upišite adresu servera u servers.ini.",
            "  Kada server bude dostupan, ponovo startujte program.",
            "  ",
            "  U Ads.ini je [SETTINGS] ADS_SERVER_TYPE = 2",
            "  čime je uključen remote server - ADS server, ali",
            "  ADS server nije instaliran/aktiviran u računaru",
            "   "])
        self.assertNotIn("=> 1", r.lines)

    def test_reports_show_every_line(self):
        self.ads_mode()
        self.assertEqual(self.eval("__DB_PUT()", '__CREATE_SERVER_UPIS("%s")' % SHARE_DB).status, 0)
        r = self.eval(*START, "TEST_SERVER_DRIVE()", "ADS_OPEN_TEST()", "ADS_SERVER()",
                      "LOC_SERVER()", "ADS__INFO(1)", "SERVER_DRIVE_DB_ADRESA()")
        self.assertEqual(r.status, 0, r.out)
        counts = {"[C__PROCITAJ] Server_DRIVE: ": 45, "[C__PROCITAJ] Server_DRIVE posle": 25,
                  "[ALERTBOX] Verzija ADS": 8, "[ALERTBOX] Verzija LOC": 8,
                  "[C__PROCITAJ] Mod rada LOC DBFNTX": 9}
        for header, n in counts.items():
            self.assertEqual(len(r.block(header)), n, header)
        report = r.block("[C__PROCITAJ] Server_DRIVE: ")
        self.assertIn("  --- PUBLIC Server_DRIVE (ADS server)   = \\\\SRV\\KARDONEX", report)
        self.assertIn("  Adresa Baze podataka  : " + SHARE_DB, report)
        self.assertIn("  --- Server_DRIVE_DB_adresa   = \\\\SRV\\KARDONEX", report)
        self.assertIn("  oSession        = <object SESSION>",
                      r.block("[C__PROCITAJ] Server_DRIVE posle"))
        self.assertIn("  Trenutno je u radu: REMOTE SERVER", r.block("[ALERTBOX] Verzija ADS"))
        self.assertEqual(r.results()[-1], '"\\\\SRV\\KARDONEX"')


if __name__ == "__main__":
    unittest.main()
