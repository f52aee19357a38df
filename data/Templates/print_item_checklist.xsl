<?xml version="1.0" encoding="UTF-8"?>
<!-- Print: a checklist table to tick off books on the shelf. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Checklist</title>
        <link rel="stylesheet" type="text/css" href="print_item_checklist.css"/>
        <style type="text/css">
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9pt; }
          .head { background-color: #dddddd; font-weight: bold; }
          .shade { background-color: #f3f3f3; }
        </style>
      </head>
      <body>
        <h2>Checklist</h2>
        <table width="100%" cellspacing="0" cellpadding="3" border="1" style="border-collapse: collapse; border-color: #999999;">
          <tr class="head"><td width="20">&#160;</td><td>#</td><td>Title</td><td>Author</td><td>Publisher</td><td>Year</td><td>Location</td></tr>
          <xsl:for-each select="bookinfo/booklist/book">
            <tr>
              <xsl:if test="position() mod 2 = 0"><xsl:attribute name="class">shade</xsl:attribute></xsl:if>
              <td>&#9744;</td>
              <td><xsl:value-of select="index"/></td>
              <td><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="mainsection"/></xsl:call-template></td>
              <td><xsl:call-template name="people"><xsl:with-param name="credits" select="mainsection/credits/credit[role='Author']"/><xsl:with-param name="links" select="false()"/></xsl:call-template></td>
              <td><xsl:value-of select="publisher/displayname"/></td>
              <td><xsl:value-of select="publicationdate/year/displayname"/></td>
              <td><xsl:value-of select="location/displayname"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
