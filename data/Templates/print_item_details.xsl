<?xml version="1.0" encoding="UTF-8"?>
<!-- Print: a catalogue entry per book with a small cover, the facts and the plot. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="vb_common.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Book Catalogue</title>
        <link rel="stylesheet" type="text/css" href="print_item_details.css"/>
        <style type="text/css">
          body { font-family: "DejaVu Serif", Georgia, serif; font-size: 10pt; }
          .facts { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 8pt; color: #444444; }
        </style>
      </head>
      <body>
        <h1>Book Catalogue</h1>
        <div class="date"><xsl:value-of select="count(bookinfo/booklist/book)"/> books &#183; <xsl:value-of select="bookinfo/@creationdate"/></div>
        <table width="100%" cellspacing="0" cellpadding="6">
          <xsl:for-each select="bookinfo/booklist/book">
            <xsl:variable name="main" select="mainsection"/>
            <tr>
              <td valign="top" width="70" class="entry">
                <xsl:if test="coverfront!=''">
                  <xsl:variable name="src"><xsl:call-template name="fileurl"><xsl:with-param name="path" select="coverfront"/></xsl:call-template></xsl:variable>
                  <img src="{$src}" width="60" alt=""/>
                </xsl:if>
              </td>
              <td valign="top" class="entry">
                <div class="title"><xsl:call-template name="fulltitle"><xsl:with-param name="section" select="$main"/></xsl:call-template>
                  <xsl:if test="$main/subtitle!=''">: <xsl:value-of select="$main/subtitle"/></xsl:if></div>
                <xsl:if test="$main/credits/credit[role='Author']">
                  <div class="by"><xsl:call-template name="people"><xsl:with-param name="credits" select="$main/credits/credit[role='Author']"/><xsl:with-param name="links" select="false()"/></xsl:call-template></div>
                </xsl:if>
                <div class="facts">
                  <xsl:value-of select="publisher/displayname"/>
                  <xsl:if test="publicationdate/date!=''"><xsl:if test="publisher">, </xsl:if><xsl:value-of select="publicationdate/date"/></xsl:if>
                  <xsl:if test="format"> &#183; <xsl:value-of select="format/displayname"/></xsl:if>
                  <xsl:if test="$main/pagecount!=''"> &#183; <xsl:value-of select="$main/pagecount"/> pp.</xsl:if>
                  <xsl:if test="isbn!=''"> &#183; ISBN <xsl:value-of select="isbn"/></xsl:if>
                  <xsl:if test="$main/series"> &#183; <xsl:value-of select="$main/series/displayname"/><xsl:if test="issuenr!=''"> #<xsl:value-of select="issuenr"/></xsl:if></xsl:if>
                  <xsl:if test="genres/genre"> &#183; <xsl:call-template name="list"><xsl:with-param name="items" select="genres/genre"/></xsl:call-template></xsl:if>
                </div>
                <xsl:if test="$main/plot!=''"><div class="plot"><xsl:value-of select="$main/plot"/></div></xsl:if>
              </td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
